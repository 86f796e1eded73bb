#pragma once

// A refusal met inside one field of a value, with the way down to it
// ("connectorHead.target"): the reader and the mirror's reading walk throw
// it where they know the field, so that whoever leaves a bad canvas
// object, style declaration or path step out can name the field. Its text
// is the refusal's own, unchanged: a caller that only shows what() sees
// what it always saw.
//
// InField runs a read of one field: a std::runtime_error that leaves it
// comes out as a FieldFault whose field starts with this one. Nothing is
// added where nothing fails (no state, no allocation).

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zdom2 {

class FieldFault : public std::runtime_error {
public:
    FieldFault(const std::string& message, std::string_view field) : std::runtime_error(message), field_(field) {}

    // The field, outermost first, joined by ".".
    const std::string& Field() const { return field_; }

    // The field lies inside `outer`.
    void Within(std::string_view outer)
    {
        std::string path;
        path.reserve(outer.size() + 1 + field_.size());
        path.append(outer).append(".").append(field_);
        field_ = std::move(path);
    }

private:
    std::string field_;
};

template <typename Read>
decltype(auto) InField(std::string_view field, Read&& read)
{
    try {
        return std::forward<Read>(read)();
    } catch (FieldFault& fault) {
        fault.Within(field);
        throw;
    } catch (const std::runtime_error& error) {
        throw FieldFault(error.what(), field);
    }
}

// The field a refusal names, "" for one met outside every field.
inline std::string FieldOf(const std::exception& error)
{
    const auto* fault = dynamic_cast<const FieldFault*>(&error);
    return fault ? fault->Field() : std::string();
}

} // namespace zdom2
