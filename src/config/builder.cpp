// The reader's builder over the heap: every object is made with new and
// linked with the containers' own appends, exactly as callers make them.
#include "config/builder.h"

#include <new>

#include "config/internal.h"

namespace MorvexUNIT::config {

struct Builder::State {
  CMXCfg& document;
};

Builder::Builder(CMXCfg& document) : m_state(new State{document}) {}

Builder::~Builder() = default;

CMXKey* Builder::AddSection(const MXWCHAR* name, int length) {
  CMXCfg& document = m_state->document;
  return Adopt(std::make_unique<CMXKey>(name, length), [&document](CMXKey* made) { return document.Add(made); });
}

CMXKeyChild* Builder::AddKey(CMXKey& section, const MXWCHAR* name, int length) {
  return Adopt(std::make_unique<CMXKeyChild>(name, length), [&section](CMXKeyChild* made) { return section.Add(made); });
}

CMXLine* Builder::AddLine(CMXKeyChild& key, const MXWCHAR* value, std::size_t length, CMXComment* comment) {
  auto line = std::make_unique<CMXLine>(key.LHKeyValuePtr());
  line->LHString()->assign(value, length);
  line->SetLHComment(comment);
  return Adopt(std::move(line), [&key](CMXLine* made) { return key << made; });
}

CMXComment* Builder::MakeComment(const MXWCHAR* text, std::size_t length) {
  CMXComment* comment = CMXComment::Access::Create(text, length);
  comment->NonDelegatingAddRef();
  return comment;
}

}  // namespace MorvexUNIT::config
