#pragma once

// One owner of a terminal's settings for the run. The serial line, the cursor question and the
// console's echo may all change the settings of one terminal (a run whose port is its own
// terminal); each holds a claim: the settings it wants while it lives. The terminal has the
// settings of the latest claim still in force, and the settings found before the first claim
// once none is left, whatever order the claims are given up in. Every change is read back,
// since a terminal may take only part of it. Claims on the same terminal (the same device and
// inode, under whatever name or descriptor) share one owner through a TerminalSettingsRegistry.

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <vector>

#include "host/unique_fd.h"

namespace korvex {

class TerminalSettingsOwner;

class TerminalClaim {
 public:
  TerminalClaim(std::shared_ptr<TerminalSettingsOwner> owner, std::size_t id);
  // Gives the claim up.
  ~TerminalClaim();
  TerminalClaim(TerminalClaim&& other) noexcept;
  TerminalClaim& operator=(TerminalClaim&& other) noexcept;
  TerminalClaim(const TerminalClaim&) = delete;
  TerminalClaim& operator=(const TerminalClaim&) = delete;

  // The settings found before the run changed any.
  const termios& found() const;
  // The settings the terminal has now, as read back after the last change.
  const termios& current() const;
  // Sets `wanted` for as long as this claim is in force; the settings the terminal then has, read
  // back, or nothing where it refused them (it then keeps the settings it had).
  std::optional<termios> set(const termios& wanted);
  // Withdraws what this claim set: the terminal gets the latest other claim's settings, or the
  // settings found. The claim may set again afterwards.
  void release();
  // Around a stop: the claim's settings are put aside, then set again.
  void suspend();
  void resume();

 private:
  std::shared_ptr<TerminalSettingsOwner> owner_;
  std::size_t id_ = 0;
};

class TerminalSettingsRegistry {
 public:
  // A claim on the settings of the terminal that `fd` is; nothing where `fd` is no terminal or
  // its settings cannot be read. The owner keeps a descriptor of its own, so `fd` may be closed.
  std::optional<TerminalClaim> claim(int fd);

 private:
  std::vector<std::weak_ptr<TerminalSettingsOwner>> owners_;
};

// What one terminal's claims share (see above).
class TerminalSettingsOwner {
 public:
  TerminalSettingsOwner(UniqueFd fd, dev_t device, ino_t inode, const termios& found);
  bool isTerminal(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }

  std::size_t newClaim();
  void endClaim(std::size_t id);
  const termios& found() const { return found_; }
  const termios& current() const { return current_; }
  std::optional<termios> set(std::size_t id, const termios& wanted);
  void withdraw(std::size_t id);
  void setActive(std::size_t id, bool active);

 private:
  struct Claim {
    std::size_t id = 0;
    std::optional<termios> wanted;
    bool active = true;
  };

  // Gives the terminal the settings of the latest claim in force, or those found.
  void applyLatest();
  // Sets and reads back; false where the terminal refused.
  bool apply(const termios& settings);

  UniqueFd fd_;
  dev_t device_;
  ino_t inode_;
  termios found_;
  termios current_;
  std::vector<Claim> claims_;
  std::size_t nextId_ = 1;
};

}  // namespace korvex
