#include "zdom2/session/SessionImpl.h"

#include <array>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zdom2 {

namespace {

// Seeded from several words of the entropy source, so that two sessions
// started in the same second draw different ids.
std::mt19937 SeededGenerator()
{
    std::random_device device;
    std::array<std::random_device::result_type, 8> words{};
    for (auto& word : words)
        word = device();
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937(seed);
}

constexpr int kIdGroups = 8;

} // namespace

SessionImpl::SessionImpl() : idGenerator_(SeededGenerator()) {}

SessionImpl::~SessionImpl() = default;

void SessionImpl::FlushTransientStages() noexcept
{
    if (transientStages_.empty())
        return;
    transientStages_.clear();
    time_ = time_ + 1;
}

int SessionImpl::NextZdomId()
{
    if (zdomIdCounter_ == std::numeric_limits<int>::max())
        throw std::overflow_error("SessionImpl::NextZdomId: zdomIds exhausted");
    return zdomIdCounter_++;
}

void SessionImpl::OnNewHeadState(Time, const ChangePatchFunction&) {}

void SessionImpl::CheckClockRoom() const
{
    if (time_.Value() > std::numeric_limits<int32_t>::max() - 2)
        throw std::overflow_error("SessionImpl: session time exhausted");
}

std::string SessionImpl::GenerateId()
{
    std::uniform_int_distribution<uint32_t> range(0, 0x7fffffffu);
    std::vector<uint32_t> values(kIdGroups);
    for (auto& value : values)
        value = range(idGenerator_);
    return FormatId(values);
}

std::string SessionImpl::FormatId(const std::vector<uint32_t>& values)
{
    std::string id;
    for (const uint32_t value : values) {
        char group[16];
        std::snprintf(group, sizeof group, "%04x", static_cast<unsigned>(value));
        id += group;
    }
    return id;
}

} // namespace zdom2
