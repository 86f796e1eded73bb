// Registers the entity kinds of the entities layer before main, the way the
// engine does at start-up.

#include "entities/EntityKinds.h"

namespace {

const bool kRegistered = [] {
    zavra::entities::RegisterEntityKinds();
    return true;
}();

}  // namespace
