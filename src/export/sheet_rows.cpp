#include "export/sheet_rows.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velloquin::export_ {
namespace {

constexpr std::chrono::milliseconds kGiveUpPoll{10};

}  // namespace

void SheetRows::FreeDeleter::operator()(std::uint8_t* p) const {
  std::free(p);
}

SheetRows::SheetRows(const SheetShape& shape, std::size_t strips)
    : shape_(shape), strip_count_(std::max<std::size_t>(strips, 1)), strip_of_(shape.cell_rows()) {
  // calloc: a large block comes straight from the system already zeroed, and is not written twice.
  zero_row_.reset(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(stride(), 1), 1)));
  if (!zero_row_) throw std::bad_alloc();
  all_.reserve(strip_count_);
}

std::size_t SheetRows::strips_for(const SheetShape& shape, std::uint32_t band_rows,
                                  std::size_t frames_ahead) {
  const std::uint64_t pitch = std::uint64_t{shape.cell_height} + shape.padding;
  // A band and the row above it, which its filter reads, can keep this many rows of cells from being freed.
  const std::uint64_t held_by_band = (std::uint64_t{band_rows} + 1 + pitch - 1) / pitch + 1;
  const std::uint64_t ahead = (frames_ahead + shape.columns - 1) / shape.columns + 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(held_by_band + 1 + ahead, shape.cell_rows()));
}

std::uint64_t SheetRows::bytes_for(const SheetShape& shape, std::size_t strips) {
  const std::uint64_t stride = std::uint64_t{shape.width} * 4;
  return std::max<std::uint64_t>(strips, 1) * stride * shape.cell_height + stride;
}

std::size_t SheetRows::cell_offset(std::uint64_t column) const {
  return (std::size_t{shape_.margin} + column * (std::size_t{shape_.cell_width} + shape_.padding)) * 4;
}

void SheetRows::clear_empty_cells(std::uint8_t* strip, std::uint32_t cell_row) const {
  const std::uint64_t used = shape_.cells - std::uint64_t{cell_row} * shape_.columns;
  if (used >= shape_.columns) return;
  const std::size_t from = cell_offset(used);
  for (std::uint32_t y = 0; y < shape_.cell_height; ++y) {
    std::memset(strip + y * stride() + from, 0, stride() - from);
  }
}

void SheetRows::clear_gaps(std::uint8_t* strip) const {
  const std::size_t cell_bytes = std::size_t{shape_.cell_width} * 4;
  for (std::uint32_t y = 0; y < shape_.cell_height; ++y) {
    std::uint8_t* const row = strip + y * stride();
    // From the end of one cell (or the row's start) to the start of the next (or the row's end).
    std::size_t from = 0;
    for (std::uint32_t column = 0; column <= shape_.columns; ++column) {
      const std::size_t to = column < shape_.columns ? std::min(cell_offset(column), stride()) : stride();
      if (to > from) std::memset(row + from, 0, to - from);
      from = std::max(from, std::min(to + cell_bytes, stride()));
    }
  }
}

void SheetRows::assign_up_to(std::uint32_t cell_row) {
  while (next_row_ <= cell_row && next_row_ < strip_of_.size()) {
    std::uint8_t* strip = nullptr;
    if (!free_.empty()) {
      strip = free_.back();
      free_.pop_back();
      // Every cell of a full row is overwritten by its frame, and the gaps were never written; only the
      // cells the last row leaves empty may still hold an earlier row's frames.
      clear_empty_cells(strip, next_row_);
    } else if (all_.size() < strip_count_) {
      // A pooled buffer may hold what earlier work left: the gaps between cells, never written
      // afterwards, are cleared once, and so are cells that no frame of this row will fill. Every other
      // byte belongs to a cell that its frame overwrites whole.
      pixel_memory::PixelBytes made(strip_bytes());
      strip = made.data();
      clear_gaps(strip);
      clear_empty_cells(strip, next_row_);
      all_.push_back(std::move(made));  // within the capacity reserved: nothing is moved
    } else {
      return;
    }
    strip_of_[next_row_].store(strip, std::memory_order_release);
    ++next_row_;
  }
}

bool SheetRows::acquire(std::uint64_t position, const std::function<bool()>& give_up) {
  const auto cell_row = static_cast<std::uint32_t>(position / shape_.columns);
  std::unique_lock lock(mutex_);
  for (;;) {
    assign_up_to(cell_row);
    if (strip_of_[cell_row].load(std::memory_order_relaxed) != nullptr) return true;
    if (give_up()) return false;
    changed_.wait_for(lock, kGiveUpPoll);
  }
}

std::uint8_t* SheetRows::cell(std::uint64_t position) const {
  const auto cell_row = static_cast<std::uint32_t>(position / shape_.columns);
  const auto column = static_cast<std::uint32_t>(position % shape_.columns);
  std::uint8_t* strip = strip_of_[cell_row].load(std::memory_order_acquire);
  return strip + cell_offset(column);
}

const std::uint8_t* SheetRows::row(std::uint32_t y) const {
  if (y >= shape_.margin) {
    const std::uint32_t pitch = shape_.cell_height + shape_.padding;
    const std::uint32_t cell_row = (y - shape_.margin) / pitch;
    const std::uint32_t within = (y - shape_.margin) % pitch;
    if (cell_row < strip_of_.size() && within < shape_.cell_height) {
      if (const std::uint8_t* strip = strip_of_[cell_row].load(std::memory_order_acquire)) {
        return strip + within * stride();
      }
    }
  }
  return zero_row_.get();
}

void SheetRows::rows_written(std::uint32_t y) {
  {
    std::lock_guard lock(mutex_);
    while (first_held_ < next_row_) {
      const std::uint64_t last = std::uint64_t{shape_.top_of(first_held_)} + shape_.cell_height - 1;
      if (y < std::min<std::uint64_t>(last + 2, shape_.height)) break;
      free_.push_back(strip_of_[first_held_].exchange(nullptr, std::memory_order_relaxed));
      ++first_held_;
    }
  }
  changed_.notify_all();
}

void SheetRows::wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

}  // namespace velloquin::export_
