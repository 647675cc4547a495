#pragma once

// The inside of a built application, shared by its handles. Only the core's own
// sources include this.

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include "framework/core/bridge.hpp"
#include "framework/core/context.hpp"
#include "framework/core/event_hub.hpp"
#include "framework/core/executor.hpp"
#include "framework/core/extension.hpp"
#include "framework/core/opener.hpp"
#include "framework/core/page_listeners.hpp"
#include "framework/core/resource_table.hpp"

namespace velloquin::framework::detail {

struct AppCore {
  AppCore(std::unique_ptr<Executor> runtime, std::map<std::type_index, std::shared_ptr<void>> states,
          std::vector<Extension> extensions, Bridge bridge, std::shared_ptr<const Context> context, Opener opener)
      : runtime(std::move(runtime)),
        states(std::move(states)),
        extensions(std::move(extensions)),
        bridge(std::move(bridge)),
        context(std::move(context)),
        opener(std::move(opener)) {}

  // Everything here is fixed once built, except what the executor and the event
  // hub guard themselves, so handles read it from any thread without a lock.
  std::unique_ptr<Executor> runtime;
  const std::map<std::type_index, std::shared_ptr<void>> states;
  const std::vector<Extension> extensions;
  const Bridge bridge;
  const std::shared_ptr<const Context> context;
  const Opener opener;
  EventHub events;
  PageListeners page_listeners;
  ResourceTable resources;
};

}  // namespace velloquin::framework::detail
