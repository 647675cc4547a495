#include "platform/page_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace velloquin::platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t page_size() {
  static const std::size_t size = [] {
    const long reported = ::sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
  }();
  return size;
}

// Whole small pages; 0 when the size cannot be rounded.
std::size_t mapped_length(std::size_t bytes) {
  const std::size_t page = page_size();
  if (bytes == 0 || bytes > SIZE_MAX - kLargePage - page) return 0;
  return (bytes + page - 1) / page * page;
}

// `length` bytes (whole small pages) from a large-page boundary, advised to be backed by large pages.
void* map_aligned(std::size_t length) {
  // A large page more than needed, so that an aligned start lies inside; what lies around it goes back.
  const std::size_t reserved = length + kLargePage;
  void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (first + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (start > first) ::munmap(mapped, start - first);
  const std::uintptr_t end = start + length;
  if (first + reserved > end) ::munmap(reinterpret_cast<void*>(end), first + reserved - end);

  // Advice only: where large pages are not to be had, the pages come as they are touched.
  auto* pages = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  ::madvise(pages, length, MADV_HUGEPAGE);
#endif
  return pages;
}

}  // namespace

void* reserve_large_pages(std::size_t bytes) noexcept {
  const std::size_t length = mapped_length(bytes);
  if (length == 0) return nullptr;
  return map_aligned(length);
}

void* map_pages(std::size_t bytes) noexcept {
  const std::size_t length = mapped_length(bytes);
  if (length == 0) return nullptr;
  void* pages = map_aligned(length);
  if (pages == nullptr) return nullptr;
#ifdef MADV_POPULATE_WRITE
  ::madvise(pages, length, MADV_POPULATE_WRITE);
#endif
  return pages;
}

void unmap_pages(void* pages, std::size_t bytes) noexcept {
  if (pages == nullptr) return;
  ::munmap(pages, mapped_length(bytes));
}

}  // namespace velloquin::platform
