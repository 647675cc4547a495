/*
 * Passes work to a function that runs it on a separate thread with a requested stack size, then
 * checks from the calling thread what came back: nullopt when the thread could be started, even if
 * the work threw, and a text with the system's reason when it could not.
 */
#include "platform/threads/thread_with_stack.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace velloquin::platform {
namespace {

TEST(ThreadWithStack, RunsTheWorkOnANamedThreadWithTheStackAndWaits) {
  constexpr std::size_t kStack = 8'388'608;
  std::thread::id ran_on;
  std::optional<std::size_t> stack;
  std::string name(16, '\0');
  // The work fills the locals above by reference, which holds because the call returns after the
  // work has ended.
  auto failure = run_on_thread_with_stack(kStack, "velloquin-test", [&] {
    ran_on = std::this_thread::get_id();
    stack = current_thread_stack_size();
    ::pthread_getname_np(::pthread_self(), name.data(), name.size());
  });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  ASSERT_TRUE(stack);
  EXPECT_GE(*stack, kStack);
  EXPECT_EQ(name.c_str(), std::string("velloquin-test"));
}

TEST(ThreadWithStack, GivesTheReasonWhenNoThreadCanBeMade) {
  bool ran = false;
  // One byte is below the least stack size pthreads accept, so the request fails before the work
  // can run.
  auto failure = run_on_thread_with_stack(1, nullptr, [&] { ran = true; });
  EXPECT_EQ(failure, "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

TEST(ThreadWithStack, WhatTheWorkThrowsStaysOnItsThread) {
  EXPECT_EQ(run_on_thread_with_stack(1 << 20, nullptr, [] { throw std::runtime_error("x"); }), std::nullopt);
}

}  // namespace
}  // namespace velloquin::platform
