#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvantile::naming {

class FilenameReservations;

// FilenameReservation: a file name chosen by UniqueFilenames and held for its caller until the caller has saved
// the download that carries it. While it is held, no other unique_filename call of the same UniqueFilenames gives
// that name in that folder. Release it (or let it go) after the save, whether the save succeeded or not.
//
// Thread safety: one reservation belongs to one caller; different reservations may be released on any threads.
class FilenameReservation
{
public:
    FilenameReservation() = default;
    FilenameReservation(FilenameReservation const&) = delete;
    FilenameReservation& operator=(FilenameReservation const&) = delete;
    FilenameReservation(FilenameReservation&& other) noexcept;
    FilenameReservation& operator=(FilenameReservation&& other) noexcept;
    ~FilenameReservation() { release(); }

    // The chosen name; it stays readable after release().
    [[nodiscard]] std::string const& name() const noexcept { return name_; }

    void release() noexcept;

private:
    friend class FilenameReservations;

    FilenameReservation(std::shared_ptr<FilenameReservations> registry, std::string folder_key, std::string name)
        : registry_(std::move(registry))
        , folder_key_(std::move(folder_key))
        , name_(std::move(name))
    {}

    std::shared_ptr<FilenameReservations> registry_;
    std::string folder_key_;
    std::string name_;
};

// FilenameReservations: the names that unique_filename calls have handed out and their callers still hold, by
// folder key (filename_folder.hpp).
//
// WHY SEARCHES TRACK RELEASES
//   A caller releases its name after saving its download. A search that read the stored downloads before that save
//   does not see the saved name among them, and once the reservation is gone it would not see it at all. So every
//   search registers before it reads the stored downloads, and a name released in its folder while it runs stays
//   taken for it.
//
// Thread safety: every member may be called from any thread; one mutex guards the sets for a few lookups at a time.
class FilenameReservations
{
public:
    // One search for a free name in one folder. Not movable: the registry refers to it while it lives.
    class Search
    {
    public:
        Search(std::shared_ptr<FilenameReservations> registry, std::string folder_key);
        Search(Search const&) = delete;
        Search& operator=(Search const&) = delete;
        Search(Search&&) = delete;
        Search& operator=(Search&&) = delete;
        ~Search();

        // A reservation of `name`, or none when `name` is reserved or was released since the search began.
        [[nodiscard]] std::optional<FilenameReservation> try_reserve(std::string const& name);
        // A reservation of `name` without checking it.
        [[nodiscard]] FilenameReservation reserve(std::string name);

    private:
        friend class FilenameReservations;

        std::shared_ptr<FilenameReservations> registry_;
        std::string folder_key_;
        std::unordered_set<std::string> released_; // guarded by registry_->mutex_
    };

private:
    friend class FilenameReservation;

    void release(std::string const& folder_key, std::string const& name) noexcept;

    std::mutex mutex_;
    // A name may be held twice only when a name handed out unchecked meets a held one.
    std::multiset<std::pair<std::string, std::string>> reserved_;
    std::vector<Search*> searches_;
};

} // namespace corvantile::naming
