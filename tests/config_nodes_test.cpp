// The leaves of a configuration document: node properties, name records,
// value lines and the references they hold.
#include <gtest/gtest.h>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Narrow;
using test::Refs;
using test::Wide;

TEST(CfgNode, PropertyStartsAtTwoAndIsTheCallers) {
  CMXCfgNode node;
  EXPECT_EQ(node.GetProperty(), config::kSaveBit);
  // A negative value comes back unmasked, so the node keeps the whole number, and both copying and
  // assignment carry it along. CMXLine differs on both counts, as its own property test shows.
  node.SetProperty(-7);
  EXPECT_EQ(node.GetProperty(), -7);
  CMXCfgNode copy(node);
  EXPECT_EQ(copy.GetProperty(), -7);
  CMXCfgNode other;
  EXPECT_EQ(&(other = node), &other);
  EXPECT_EQ(other.GetProperty(), -7);
}

TEST(CfgKeyValue, KeyKeepsAtMostSixtyThreeCharacters) {
  const struct {
    std::string text;
    int length;
    std::string expected;
  } cases[] = {
      {"abcdef", 3, "abc"}, {"ab", 10, "ab"}, {std::string(70, 'x'), 70, std::string(63, 'x')},
      {"abc", 0, ""},       {"abc", -1, ""},
  };
  for (const auto& c : cases) {
    CMXKeyValue record;
    EXPECT_STREQ(Narrow(record.Key()).c_str(), "");
    const MXString text = Wide(c.text);
    // The stored name ends at whichever comes first: the given length, the end of the text or 63
    // characters. "abcdef" with 3 gives "abc", "ab" with 10 stays "ab", and 70 characters are cut
    // to 63. A length of 0 or -1 gives an empty name; -1 does not ask for the text to be measured.
    record.Key(text.c_str(), c.length);
    EXPECT_EQ(Narrow(record.Key()), c.expected) << c.text << " / " << c.length;
  }
  CMXKeyValue record;
  // A null text is accepted together with length 0 and leaves the name empty.
  record.Key(nullptr, 0);
  EXPECT_EQ(Narrow(record.Key()), "");
}

TEST(CfgKeyValue, CopyTakesTheNameAndTheObjectBase) {
  auto* source = new CMXKeyValue;
  source->Key(MXTEXT("name"), 4);
  source->NonDelegatingAddRef();
  // Both copies live on the stack and end with their scope, not through Release, so a count taken
  // over from the source is never counted down.
  CMXKeyValue copy(*source);
  EXPECT_EQ(Narrow(copy.Key()), "name");
  EXPECT_EQ(copy.GetOwner(), source->GetOwner());
  CMXKeyValue assigned;
  EXPECT_EQ(&(assigned = *source), &assigned);
  EXPECT_EQ(Narrow(assigned.Key()), "name");
  // Zero here shows that neither copying nor assigning took a reference on the source.
  EXPECT_EQ(source->Release(), 0u);
}

TEST(CfgLine, NewLineIsEmptyWithPropertyTwo) {
  CMXLine line;
  EXPECT_TRUE(line.LHString()->empty());
  // Both pointers may be null on a valid line, so callers must check them before use.
  EXPECT_EQ(line.LHKeyValuePtr(), nullptr);
  EXPECT_EQ(line.LHCommmentPtr(), nullptr);
  EXPECT_EQ(line.GetProperty(), config::kSaveBit);
}

TEST(CfgLine, TextFormNeverEmptiesStringFormDoes) {
  CMXLine line;
  line << MXTEXT("first");
  // Empty and null text are ignored, so "first" survives both; clearing a line takes an empty
  // MXString.
  line << MXTEXT("");
  line << static_cast<const MXWCHAR*>(nullptr);
  EXPECT_EQ(Narrow(*line.LHString()), "first");
  line << MXString();
  EXPECT_TRUE(line.LHString()->empty());
  line << MXString(MXTEXT("again"));
  EXPECT_EQ(Narrow(*line.LHString()), "again");
}

TEST(CfgLine, HoldsOneReferenceOnItsNameRecord) {
  auto* record = new CMXKeyValue;
  // The test's own reference keeps the record alive past the block. Inside, line, copy and
  // assigned add one each, giving 4, and their destructors bring it back to 1.
  record->AddRef();
  {
    CMXLine line(record);
    EXPECT_EQ(Refs(record), 2u);
    EXPECT_EQ(line.LHKeyValuePtr(), record);
    CMXLine copy(line);
    EXPECT_EQ(Refs(record), 3u);
    CMXLine assigned;
    assigned = copy;
    EXPECT_EQ(Refs(record), 4u);
    const CMXLine& self = assigned;
    assigned = self;  // self-assignment changes nothing
    EXPECT_EQ(Refs(record), 4u);
    EXPECT_EQ(assigned.LHKeyValuePtr(), record);
  }
  EXPECT_EQ(Refs(record), 1u);
  auto* owned = new CMXLine(record);
  EXPECT_EQ(Refs(record), 2u);
  // A single Release, with no AddRef before it, ends a line made with new and gives back its
  // reference on the record.
  owned->Release();
  EXPECT_EQ(record->Release(), 0u);
}

TEST(CfgLine, CopiesStartWithPropertyTwoAssignmentKeepsTheTargets) {
  CMXLine source;
  // Zero differs from the starting value, so a copy that carried the property over would be
  // noticed.
  source.SetProperty(0);
  source << MXTEXT("v");
  CMXLine copy(source);
  EXPECT_EQ(copy.GetProperty(), config::kSaveBit);
  EXPECT_EQ(Narrow(*copy.LHString()), "v");
  CMXLine target;
  // The extra bit tells the target's own property apart from both the source's 0 and a fresh
  // line's value.
  target.SetProperty(config::kSaveBit | 4);
  target = source;
  EXPECT_EQ(target.GetProperty(), config::kSaveBit | 4);
  EXPECT_EQ(Narrow(*target.LHString()), "v");
  copy.LHString()->assign(MXTEXT("changed"));
  EXPECT_EQ(Narrow(*source.LHString()), "v");  // values are never shared
}

// A comment made by the reader, held by the caller with one reference.
CMXComment* ReadComment() {
  CMXCfg doc;
  doc.LoadStream(MXTEXT(";note\n[S]"));
  auto* comment = const_cast<CMXComment*>(doc.At(MXTEXT("S"))->LHCommmentPtr());
  // Must come before the return: doc is destroyed there and drops its hold, leaving this reference
  // as the only one.
  comment->AddRef();
  return comment;
}

TEST(CfgLine, CopiesShareTheCommentUntilTheLastHolderLetsGo) {
  CMXComment* comment = ReadComment();
  EXPECT_EQ(Refs(comment), 1u);
  auto* line = new CMXLine;
  line->SetLHComment(comment);
  line->SetLHComment(comment);  // the comment already held stays attached
  EXPECT_EQ(line->LHCommmentPtr(), comment);
  EXPECT_EQ(Refs(comment), 2u);
  CMXLine copy(*line);
  EXPECT_EQ(copy.LHCommmentPtr(), comment);
  EXPECT_EQ(Refs(comment), 3u);
  // Null detaches the comment from this copy alone; the count falls from 3 to 2 and the original
  // line keeps its pointer.
  copy.SetLHComment(nullptr);
  EXPECT_EQ(line->LHCommmentPtr(), comment);
  EXPECT_EQ(Refs(comment), 2u);
  CMXLine plain;
  *line = plain;  // a source without a comment leaves none
  EXPECT_EQ(line->LHCommmentPtr(), nullptr);
  EXPECT_EQ(Refs(comment), 1u);
  line->SetLHComment(comment);
  // The line goes while holding the comment again, and must return just its own reference: the
  // text is still readable afterwards and the last Release gives 0.
  line->Release();
  EXPECT_EQ(test::CommentText(comment), ";note|");
  EXPECT_EQ(comment->Release(), 0u);
}

TEST(CfgSection, SharesItsCommentWithCopies) {
  CMXComment* comment = ReadComment();
  {
    CMXKey section(MXTEXT("S"), 1);
    section.SetLHComment(comment);
    // Setting the same comment twice counts once, so the 3 below is the test, section and copy.
    section.SetLHComment(comment);
    CMXKey copy(section);
    EXPECT_EQ(copy.LHCommmentPtr(), comment);
    EXPECT_EQ(Refs(comment), 3u);
    CMXKey bare(MXTEXT("B"), 1);
    // Assigning from a section without a comment releases the one held, rather than keeping it.
    copy = bare;
    EXPECT_EQ(copy.LHCommmentPtr(), nullptr);
    EXPECT_EQ(Refs(comment), 2u);
  }
  // The block has ended, so section's destructor has already given back its reference and the
  // test's is the last.
  EXPECT_EQ(comment->Release(), 0u);
}

}  // namespace
}  // namespace MorvexUNIT
