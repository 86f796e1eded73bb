/*
 * Builds selector values and answers what the cascade asks of them: their text, their weight and
 * whether they match. Each factory sets the type code and just the optional strings that type
 * uses, and the other methods choose by that code which strings to read. For a type code outside
 * the enum, ToString and GetSpecificity throw, while the matching methods answer false.
 */
#include "zdom2/types/SimpleSelector.h"

#include <stdexcept>

namespace zdom2 {

namespace {

const char kInvalidType[] = "Invalid Selector type";
const char kAllElements[] = "*";

bool IsAllOrEmpty(const std::string& element)
{
    return element.empty() || element == kAllElements;
}

} // namespace

SimpleSelector SimpleSelector::CreateAllElementsSelector()
{
    return SimpleSelector(ALL_ELEMENTS);
}

SimpleSelector SimpleSelector::CreateClassSelector(const std::string& className)
{
    SimpleSelector s(CLASS);
    s.className_ = className;
    return s;
}

SimpleSelector SimpleSelector::CreateElementSelector(const std::string& element)
{
    // Either spelling would come out of ToString as text that TypeReader reads back as the
    // all-elements selector, not as an element.
    if (IsAllOrEmpty(element))
        throw std::runtime_error(
            "To create all element matching selector use SimpleSelector::CreateAllElementsSelector");
    SimpleSelector s(ELEMENT);
    s.element_ = element;
    return s;
}

SimpleSelector SimpleSelector::CreateElementClassSelector(const std::string& element, const std::string& className)
{
    // The doubled blank and "clas" are part of the system's message.
    if (IsAllOrEmpty(element))
        throw std::runtime_error(
            "To create all element matching clas  selector use SimpleSelector::CreateClassSelector");
    SimpleSelector s(ELEMENT_CLASS);
    s.element_ = element;
    s.className_ = className;
    return s;
}

SimpleSelector SimpleSelector::CreateIdSelector(const std::string& id)
{
    // An empty id is accepted here and equals an object id of ""; TypeReader refuses a bare "#"
    // before it gets this far.
    SimpleSelector s(ID);
    s.id_ = id;
    return s;
}

std::string SimpleSelector::ToString() const
{
    switch (type_) {
    case ALL_ELEMENTS:
        return kAllElements;
    case CLASS:
        // Appended rather than "*." + text: GCC 12 at -O3 warns falsely
        // (-Wrestrict) on a literal joined to a temporary string.
        return std::string("*.").append(className_.value_or(""));
    case ELEMENT_CLASS:
        return element_.value_or("") + "." + className_.value_or("");
    case ELEMENT:
        return element_.value_or("");
    case ID:
        return std::string("#").append(id_.value_or(""));
    }
    throw std::runtime_error(kInvalidType);
}

int SimpleSelector::GetSpecificity() const
{
    // Indexed by type code, so the order must follow the enum: ELEMENT_CLASS is 2 and gives 17,
    // the 16 of CLASS plus the 1 of ELEMENT. The range check must stay ahead of the lookup.
    static const int kSpecificity[] = {0, 16, 17, 1, 256};
    if (type_ < ALL_ELEMENTS || type_ > ID)
        throw std::runtime_error(kInvalidType);
    return kSpecificity[type_];
}

bool SimpleSelector::MatchesElement(const std::string& element, const std::set<std::string>& classes) const
{
    const auto hasClass = [&] { return className_ && classes.count(*className_) != 0; };
    switch (type_) {
    case ALL_ELEMENTS:
        return true;
    case CLASS:
        return hasClass();
    case ELEMENT_CLASS:
        // An unset optional equals no string, not even "".
        return element_ == element && hasClass();
    case ELEMENT:
        return element_ == element;
    case ID:
        return false;
    }
    return false;
}

bool SimpleSelector::Matches(const std::string& element, const std::set<std::string>& classes,
                             const std::string& id) const
{
    // At most one side can hold, as MatchesElement is false for ID and MatchesId for every other
    // type.
    return MatchesElement(element, classes) || MatchesId(id);
}

bool SimpleSelector::MatchesId(const std::string& id) const
{
    return type_ == ID && id_ == id;
}

} // namespace zdom2
