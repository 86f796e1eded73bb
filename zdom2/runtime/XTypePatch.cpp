/*
 * Checks patches as they are built and derives their inverses. A replace swaps its two values, an
 * insert and a remove turn into each other, and a nesting patch keeps its address and inverts what
 * it holds, so the recursion ends at a replace, insert or remove. To undo a series, apply the
 * inverses in reverse order: after inserts at 2 and then at 0, remove at 0 first, which brings the
 * other element back from 3 to 2.
 */
#include "zdom2/runtime/XTypePatch.h"

#include <stdexcept>

namespace zdom2 {

namespace {

// Nested patches are inverted level by level; a missing one would be
// dereferenced there, so it is refused when the patch is built.
const XTypePatchPtr& Nested(const XTypePatchPtr& patch, const char* owner)
{
    // Runs inside the callers' initializer lists, because their patch members are const and cannot
    // be set later.
    if (!patch)
        throw std::invalid_argument(std::string(owner) + ": null nested patch");
    // This is the caller's own reference, so it has to be copied into the member at once.
    return patch;
}

template <typename P, typename... Args>
XTypePatchPtr Make(Args&&... args)
{
    return XTypePatchPtr(new P(std::forward<Args>(args)...));
}

} // namespace

XTypePatchReplace::XTypePatchReplace(const shared_ptr<Pair>& pair_) : pair(pair_)
{
    if (!pair)
        throw std::invalid_argument("XTypePatchReplace: null pair");
}

XTypePatchPtr XTypePatchReplace::Invert() const
{
    // A new pair is needed because the present one is shared with this patch. Values 3 and 5
    // become 5 and 3, and since applying a replace takes the second, the inverse brings back 3.
    return Make<XTypePatchReplace>(shared_ptr<Pair>(new Pair(pair->second, pair->first)));
}

XTypePatchRecordField::XTypePatchRecordField(const std::string& recordName_, const std::string& fieldName_,
                                             const XTypePatchPtr& patch_)
    : recordName(recordName_), fieldName(fieldName_), patch(Nested(patch_, "XTypePatchRecordField"))
{
}

XTypePatchPtr XTypePatchRecordField::Invert() const
{
    // The names stay as they are: a change inside a field does not move or rename it.
    return Make<XTypePatchRecordField>(recordName, fieldName, patch->Invert());
}

XTypePatchRecordFieldInsert::XTypePatchRecordFieldInsert(const std::string& recordName_,
                                                         const std::string& fieldName_, const XTypeConstPtr& value_)
    : recordName(recordName_), fieldName(fieldName_), value(value_)
{
}

XTypePatchPtr XTypePatchRecordFieldInsert::Invert() const
{
    // The value goes along so that inverting the removal can put it back.
    return Make<XTypePatchRecordFieldRemove>(recordName, fieldName, value);
}

XTypePatchRecordFieldRemove::XTypePatchRecordFieldRemove(const std::string& recordName_,
                                                         const std::string& fieldName_, const XTypeConstPtr& value_)
    : recordName(recordName_), fieldName(fieldName_), value(value_)
{
}

XTypePatchPtr XTypePatchRecordFieldRemove::Invert() const
{
    // No position is needed, since field maps are kept in name order.
    return Make<XTypePatchRecordFieldInsert>(recordName, fieldName, value);
}

XTypePatchConstructorField::XTypePatchConstructorField(const std::string& constructorName_,
                                                       const std::string& fieldName_, const XTypePatchPtr& patch_)
    : constructorName(constructorName_), fieldName(fieldName_), patch(Nested(patch_, "XTypePatchConstructorField"))
{
}

XTypePatchPtr XTypePatchConstructorField::Invert() const
{
    // The inverse names the same alternative, so it fits only while the value still has that
    // alternative.
    return Make<XTypePatchConstructorField>(constructorName, fieldName, patch->Invert());
}

XTypePatchConstructorFieldInsert::XTypePatchConstructorFieldInsert(const std::string& constructorName_,
                                                                   const std::string& fieldName_,
                                                                   const XTypeConstPtr& value_)
    : constructorName(constructorName_), fieldName(fieldName_), value(value_)
{
}

XTypePatchPtr XTypePatchConstructorFieldInsert::Invert() const
{
    return Make<XTypePatchConstructorFieldRemove>(constructorName, fieldName, value);
}

XTypePatchConstructorFieldRemove::XTypePatchConstructorFieldRemove(const std::string& constructorName_,
                                                                   const std::string& fieldName_,
                                                                   const XTypeConstPtr& value_)
    : constructorName(constructorName_), fieldName(fieldName_), value(value_)
{
}

XTypePatchPtr XTypePatchConstructorFieldRemove::Invert() const
{
    return Make<XTypePatchConstructorFieldInsert>(constructorName, fieldName, value);
}

XTypePatchArrayElem::XTypePatchArrayElem(int index_, const XTypePatchPtr& patch_)
    : index(index_), patch(Nested(patch_, "XTypePatchArrayElem"))
{
}

XTypePatchPtr XTypePatchArrayElem::Invert() const
{
    // The index still holds, because a change inside an element shifts none of its neighbours.
    return Make<XTypePatchArrayElem>(index, patch->Invert());
}

XTypePatchPtr XTypePatchArrayInsert::Invert() const
{
    // The new element sits at the index it was inserted at: x put into p, q at 1 gives p, x, q,
    // and removing at 1 restores p, q.
    return Make<XTypePatchArrayRemove>(index, value);
}

XTypePatchPtr XTypePatchArrayRemove::Invert() const
{
    // Inserting at the old index moves the later elements up again, so the value returns to its
    // former place.
    return Make<XTypePatchArrayInsert>(index, value);
}

XTypePatchMaybeElem::XTypePatchMaybeElem(const XTypePatchPtr& patch_) : patch(Nested(patch_, "XTypePatchMaybeElem")) {}

XTypePatchPtr XTypePatchMaybeElem::Invert() const
{
    return Make<XTypePatchMaybeElem>(patch->Invert());
}

} // namespace zdom2
