/*
 * Each claim forwards to a shared owner, which keeps its claims in a list ordered by their last
 * successful set. Ending, withdrawing, suspending or resuming a claim makes the owner search that
 * list from the back and write the settings it finds to the terminal. The registry refers to
 * owners weakly, so an owner and its descriptor live only as long as some claim holds them.
 */
#include "host/terminal/terminal_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvex {

TerminalClaim::TerminalClaim(std::shared_ptr<TerminalSettingsOwner> owner, std::size_t id)
    : owner_(std::move(owner)), id_(id) {}

TerminalClaim::~TerminalClaim() {
  // A moved-from claim has no owner and ends nothing. For the last claim, this restores the found
  // settings before the owner closes its descriptor.
  if (owner_) owner_->endClaim(id_);
}

TerminalClaim::TerminalClaim(TerminalClaim&& other) noexcept
    : owner_(std::move(other.owner_)), id_(other.id_) {}

TerminalClaim& TerminalClaim::operator=(TerminalClaim&& other) noexcept {
  if (this != &other) {
    // Overwriting owner_ alone would leave the old entry in its owner's list, still in force.
    if (owner_) owner_->endClaim(id_);
    owner_ = std::move(other.owner_);
    id_ = other.id_;
  }
  return *this;
}

const termios& TerminalClaim::found() const {
  return owner_->found();
}

const termios& TerminalClaim::current() const {
  return owner_->current();
}

std::optional<termios> TerminalClaim::set(const termios& wanted) {
  return owner_->set(id_, wanted);
}

void TerminalClaim::release() {
  owner_->withdraw(id_);
}

void TerminalClaim::suspend() {
  owner_->setActive(id_, false);
}

void TerminalClaim::resume() {
  owner_->setActive(id_, true);
}

std::optional<TerminalClaim> TerminalSettingsRegistry::claim(int fd) {
  struct stat status {};
  termios found{};
  if (fd < 0 || fstat(fd, &status) != 0 || tcgetattr(fd, &found) != 0) return std::nullopt;
  // Expired owners go first, as the result of lock() below is used without a null check.
  std::erase_if(owners_, [](const auto& owner) { return owner.expired(); });
  for (const auto& known : owners_) {
    std::shared_ptr<TerminalSettingsOwner> owner = known.lock();
    if (owner->isTerminal(status.st_dev, status.st_ino)) {
      return TerminalClaim(owner, owner->newClaim());
    }
  }
  UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own) return std::nullopt;
  auto owner =
      std::make_shared<TerminalSettingsOwner>(std::move(own), status.st_dev, status.st_ino, found);
  owners_.push_back(owner);
  return TerminalClaim(owner, owner->newClaim());
}

TerminalSettingsOwner::TerminalSettingsOwner(UniqueFd fd, dev_t device, ino_t inode,
                                             const termios& found)
    : fd_(std::move(fd)), device_(device), inode_(inode), found_(found), current_(found) {}

std::size_t TerminalSettingsOwner::newClaim() {
  claims_.push_back(Claim{nextId_, std::nullopt, true});
  return nextId_++;
}

void TerminalSettingsOwner::endClaim(std::size_t id) {
  std::erase_if(claims_, [id](const Claim& claim) { return claim.id == id; });
  applyLatest();
}

std::optional<termios> TerminalSettingsOwner::set(std::size_t id, const termios& wanted) {
  auto claim = std::find_if(claims_.begin(), claims_.end(),
                            [id](const Claim& known) { return known.id == id; });
  if (claim == claims_.end()) return std::nullopt;
  // A copy, because apply() overwrites current_ with what it reads back, even after a refusal.
  const termios before = current_;
  if (!apply(wanted)) {
    // The caller reads why from errno.
    const int refusal = errno;
    apply(before);
    errno = refusal;
    return std::nullopt;
  }
  // The latest claim to set is the one whose settings the terminal keeps.
  Claim moved = *claim;
  // Moving the entry to the end makes it the latest: after A, B and A again have set, the order is
  // B, A, and ending A brings back B's settings.
  claims_.erase(claim);
  moved.wanted = wanted;
  moved.active = true;
  claims_.push_back(moved);
  return current_;
}

void TerminalSettingsOwner::withdraw(std::size_t id) {
  for (Claim& claim : claims_) {
    if (claim.id == id) claim.wanted.reset();
  }
  applyLatest();
}

void TerminalSettingsOwner::setActive(std::size_t id, bool active) {
  for (Claim& claim : claims_) {
    if (claim.id == id) claim.active = active;
  }
  applyLatest();
}

void TerminalSettingsOwner::applyLatest() {
  // With A set, B set but suspended and C never set, the search passes C and B and applies A's
  // settings.
  for (auto claim = claims_.rbegin(); claim != claims_.rend(); ++claim) {
    if (claim->active && claim->wanted) {
      apply(*claim->wanted);
      return;
    }
  }
  apply(found_);
}

bool TerminalSettingsOwner::apply(const termios& settings) {
  int result = 0;
  do {
    result = tcsetattr(fd_.get(), TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  termios taken{};
  // If this reading fails, current_ keeps its earlier value; the result depends on tcsetattr()
  // alone.
  if (tcgetattr(fd_.get(), &taken) == 0) current_ = taken;
  return result == 0;
}

}  // namespace korvex
