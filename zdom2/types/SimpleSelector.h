#pragma once

// A style selector: every element, an element name, a style class, an
// element name with a class, or one object's id. An immutable value.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace zdom2 {

class SimpleSelector {
public:
    enum Type : int32_t {
        ALL_ELEMENTS = 0,
        CLASS = 1,
        ELEMENT_CLASS = 2,
        ELEMENT = 3,
        ID = 4,
    };

    static SimpleSelector CreateAllElementsSelector();
    static SimpleSelector CreateClassSelector(const std::string& className);
    // Throws std::runtime_error for the element "*" or "".
    static SimpleSelector CreateElementSelector(const std::string& element);
    // Throws std::runtime_error for the element "*" or ""; the class is not
    // checked.
    static SimpleSelector CreateElementClassSelector(const std::string& element, const std::string& className);
    static SimpleSelector CreateIdSelector(const std::string& id);

    Type GetType() const { return type_; }
    const std::optional<std::string>& GetId() const { return id_; }
    const std::optional<std::string>& GetElement() const { return element_; }
    const std::optional<std::string>& GetClassName() const { return className_; }

    // "*", "*.class", "element.class", "element", "#id". Throws
    // std::runtime_error "Invalid Selector type" for any other type code.
    std::string ToString() const;
    // 0, 16, 17, 1, 256 by type; throws like ToString.
    int GetSpecificity() const;

    // The element-level match of the style cascade; an id selector never
    // matches here.
    bool MatchesElement(const std::string& element, const std::set<std::string>& classes) const;
    // The element-level match, or an id selector whose id equals `id`.
    bool Matches(const std::string& element, const std::set<std::string>& classes, const std::string& id) const;
    bool MatchesId(const std::string& id) const;

    bool operator==(const SimpleSelector& o) const = default;

private:
    friend class SimpleSelectorTestAccess;
    explicit SimpleSelector(Type type) : type_(type) {}

    Type type_;
    std::optional<std::string> id_;
    std::optional<std::string> element_;
    std::optional<std::string> className_;
};

} // namespace zdom2
