/*
 * Passes a piece of bytes through a list of filters, each reading what the one before it wrote.
 * The list is kept door's end first, so output walks it forwards and input backwards. Both walks
 * share the scratch buffers a_ and b_, so a filter must not call back into the chain that is
 * running it.
 */
#include "platform/line/linefilter.h"

#include <iterator>
#include <utility>

namespace tolvo {

void FilterChain::addAtDoorEnd(std::unique_ptr<LineFilter> filter) {
  filters_.insert(filters_.begin(), std::move(filter));
}

void FilterChain::addAtLineEnd(std::unique_ptr<LineFilter> filter) {
  filters_.push_back(std::move(filter));
}

void FilterChain::remove(const LineFilter* filter) {
  // Compares addresses only. The filter is destroyed here, so the pointer passed in must not be
  // used afterwards.
  std::erase_if(filters_, [filter](const auto& f) { return f.get() == filter; });
}

namespace {
// Runs the filters from first to last (or last to first), each one's output
// the next one's input; the last appends straight to out.
template <typename It, typename Step>
void runChain(It first, It last, std::span<const uint8_t> in, std::vector<uint8_t>& out,
              std::vector<uint8_t>& a, std::vector<uint8_t>& b, Step step) {
  if (first == last) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  std::span<const uint8_t> piece = in;
  for (It it = first; it != last; ++it) {
    if (std::next(it) == last) {
      step(**it, piece, out);
      return;
    }
    a.clear();
    step(**it, piece, a);
    // The swap keeps a filter from writing into the buffer it reads: of three filters, the first
    // fills a, the second reads that as b while filling the other, and the third reads b.
    std::swap(a, b);
    piece = b;
  }
}
}  // namespace

void FilterChain::input(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  runChain(filters_.rbegin(), filters_.rend(), in, out, a_, b_,
           [](LineFilter& f, std::span<const uint8_t> i, std::vector<uint8_t>& o) { f.input(i, o); });
}

void FilterChain::output(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  runChain(filters_.begin(), filters_.end(), in, out, a_, b_,
           [](LineFilter& f, std::span<const uint8_t> i, std::vector<uint8_t>& o) { f.output(i, o); });
}

}  // namespace tolvo
