// Answers read from a printer's stored state, kept while what they were read
// from stands: a document reads the same blocks, forms and margins at every
// event, each read a round of registry and spooler look-ups.
#pragma once

#include <stddef.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/cddd.h"
#include "win/windows.h"

// What an answer is read from: the registry (printer data, forms, the
// user's settings and margins; its change stamp moves at every commit, by
// this process or another), the printer's kept model, the strings, and
// whose answer it is (host root, printer, user and rights).
struct KeptSource {
  std::u16string who;
  ULONGLONG registry = 0, model = 0;
  HMODULE strings = nullptr;
  bool operator==(const KeptSource &o) const {
    return registry == o.registry && model == o.model && strings == o.strings && who == o.who;
  }
};

// False when one of them cannot be told (no kept model, no stamp): such an
// answer is read every time. f null: an answer the model has no part in.
bool KeptSourceOf(HANDLE printer, PFINFO f, KeptSource *s);

// The last answers of a read, by key. An answer is kept only when nothing
// was committed while it was read (the read's own stores included): the
// same source then means the same answer.
template <class Key, class Value, size_t kMax>
class KeptAnswers {
 public:
  // *v from a kept answer or from read(v), which returns false for none.
  template <class Read>
  bool Get(HANDLE printer, PFINFO f, const Key &key, Value *v, Read read) {
    KeptSource before;
    const bool known = KeptSourceOf(printer, f, &before);
    if (known) {
      std::lock_guard<std::mutex> g(lock_);
      for (const Entry &e : kept_)
        if (e.key == key && e.source == before) {
          *v = e.value;
          return true;
        }
    }
    if (!read(v)) return false;
    KeptSource after;
    if (known && KeptSourceOf(printer, f, &after) && after == before) {
      std::lock_guard<std::mutex> g(lock_);
      for (size_t i = kept_.size(); i-- > 0;)
        if (kept_[i].source.registry != before.registry || (kept_[i].key == key && kept_[i].source.who == before.who))
          kept_.erase(kept_.begin() + ptrdiff_t(i));
      if (kept_.size() >= kMax) kept_.erase(kept_.begin());
      kept_.push_back(Entry{std::move(before), key, *v});
    }
    return true;
  }

 private:
  struct Entry {
    KeptSource source;
    Key key;
    Value value;
  };
  std::mutex lock_;
  std::vector<Entry> kept_;  // the oldest first
};
