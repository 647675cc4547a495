/*
 * Stands in for the real desktop in tests: a posted task runs on the calling thread before post
 * returns, menu and tray calls store what they are given, and the const accessors read it back.
 * The mutex is taken by post alone, so the records rely on being changed from posted tasks and
 * read once those have returned.
 */
#pragma once

// A desktop host that runs each task at once and records what it was asked to show.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/web/desktop_host.hpp"

namespace velloquin::framework::testing {

class FakeDesktopHost final : public web::DesktopHost {
 public:
  void post(std::move_only_function<void()> task) override {
    // One task at a time, as on the one thread that shows menus.
    std::lock_guard lock(run_);
    // The lock is held while the task runs and is not recursive, so a task must not post to this
    // same host.
    task();
  }

  void menus_changed() override { ++changes_; }

  std::expected<std::shared_ptr<web::MenuEntry>, std::string> set_window_menu(
      std::string_view window, std::shared_ptr<web::MenuEntry> menu) override {
    if (window != "main") return std::unexpected("There is no window labelled " + std::string(window) + ".");
    // Answers the menu that was replaced, which is null the first time because operator[] first
    // creates an empty entry.
    return std::exchange(window_menus_[std::string(window)], std::move(menu));
  }

  std::shared_ptr<web::MenuEntry> set_app_menu(std::shared_ptr<web::MenuEntry> menu) override {
    return std::exchange(app_menu_, std::move(menu));
  }

  std::expected<void, std::string> popup(std::shared_ptr<web::MenuEntry>, std::string_view window,
                                         std::optional<web::LogicalPosition> at) override {
    popups_.push_back(std::string(window) + (at ? fmt::format(" at {},{}", at->x, at->y) : " at the pointer"));
    return {};
  }

  std::expected<void, std::string> show_tray(const std::shared_ptr<web::TrayIcon>& tray) override {
    if (refuse_trays_) return std::unexpected("The tray icon could not be created.");
    // Stores a copy, so later changes to the shared icon stay unseen until update_tray. A refused
    // icon leaves no entry.
    trays_[tray->id] = *tray;
    return {};
  }

  std::expected<void, std::string> update_tray(const web::TrayIcon& tray) override {
    // An icon that was never shown is added here too, even while refuse_trays_ is set.
    trays_[tray.id] = tray;
    ++tray_updates_;
    return {};
  }

  void remove_tray(const web::TrayIcon& tray) override { trays_.erase(tray.id); }

  int changes() const { return changes_; }
  std::shared_ptr<web::MenuEntry> window_menu_of(const std::string& window) const {
    const auto it = window_menus_.find(window);
    return it == window_menus_.end() ? nullptr : it->second;
  }
  const std::vector<std::string>& popups() const { return popups_; }
  // What each icon on show looked like when last shown, by its identifier.
  const std::map<std::string, web::TrayIcon>& trays() const { return trays_; }
  int tray_updates() const { return tray_updates_; }
  void refuse_trays(bool refuse) { refuse_trays_ = refuse; }

 private:
  std::mutex run_;
  int changes_ = 0;
  std::map<std::string, std::shared_ptr<web::MenuEntry>> window_menus_;
  std::shared_ptr<web::MenuEntry> app_menu_;
  std::vector<std::string> popups_;
  std::map<std::string, web::TrayIcon> trays_;
  int tray_updates_ = 0;
  bool refuse_trays_ = false;
};

}  // namespace velloquin::framework::testing
