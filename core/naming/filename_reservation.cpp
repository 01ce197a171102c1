/*
 * Tracks held file names as pairs of folder key and name in a registry shared by searches and
 * reservations. A search puts a pair in, and the reservation it returns takes one such pair out
 * when it is released, destroyed or assigned over. That release also marks the name in the live
 * searches of the same folder, all under the registry's one mutex.
 */
#include "core/naming/filename_reservation.hpp"

#include <algorithm>

namespace corvantile::naming {

FilenameReservation::FilenameReservation(FilenameReservation&& other) noexcept
    : registry_(std::move(other.registry_))
    , folder_key_(std::move(other.folder_key_))
    , name_(std::move(other.name_))
{
    // A null registry marks a reservation that holds nothing, so the destructor of `other` gives
    // no name back.
    other.registry_ = nullptr;
}

FilenameReservation& FilenameReservation::operator=(FilenameReservation&& other) noexcept
{
    if (this != &other) {
        // Must come before the members are overwritten, since giving the old name back needs the
        // old key and name.
        release();
        registry_ = std::move(other.registry_);
        folder_key_ = std::move(other.folder_key_);
        name_ = std::move(other.name_);
        other.registry_ = nullptr;
    }
    return *this;
}

void FilenameReservation::release() noexcept
{
    // Emptying the member first makes a second release, or the destructor after an explicit one,
    // do nothing. The local pointer keeps the registry alive through the call.
    if (auto const registry = std::exchange(registry_, nullptr)) {
        registry->release(folder_key_, name_);
    }
}

FilenameReservations::Search::Search(std::shared_ptr<FilenameReservations> registry, std::string folder_key)
    : registry_(std::move(registry))
    , folder_key_(std::move(folder_key))
{
    auto const lock = std::lock_guard{registry_->mutex_};
    registry_->searches_.push_back(this);
}

FilenameReservations::Search::~Search()
{
    auto const lock = std::lock_guard{registry_->mutex_};
    auto& searches = registry_->searches_;
    searches.erase(std::find(searches.begin(), searches.end(), this));
}

std::optional<FilenameReservation> FilenameReservations::Search::try_reserve(std::string const& name)
{
    auto entry = std::pair{folder_key_, name};
    {
        auto const lock = std::lock_guard{registry_->mutex_};
        // Checked and inserted under one lock, so two searches trying the same name at once cannot
        // both get it.
        if (released_.count(name) != 0 || registry_->reserved_.count(entry) != 0) {
            return std::nullopt;
        }
        registry_->reserved_.insert(entry);
    }
    return FilenameReservation{registry_, std::move(entry.first), std::move(entry.second)};
}

FilenameReservation FilenameReservations::Search::reserve(std::string name)
{
    {
        auto const lock = std::lock_guard{registry_->mutex_};
        registry_->reserved_.emplace(folder_key_, name);
    }
    return FilenameReservation{registry_, folder_key_, std::move(name)};
}

void FilenameReservations::release(std::string const& folder_key, std::string const& name) noexcept
{
    auto const lock = std::lock_guard{mutex_};
    // Erases one entry, not the key: if "a.txt" is held twice in a folder, releasing one
    // reservation leaves the other's entry in place.
    if (auto const found = reserved_.find(std::pair{folder_key, name}); found != reserved_.end()) {
        reserved_.erase(found);
    }
    for (auto* search : searches_) {
        if (search->folder_key_ == folder_key) {
            search->released_.insert(name);
        }
    }
}

} // namespace corvantile::naming
