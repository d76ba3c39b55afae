// mxunit/convert.h - text and value conversion: token parser, converters, hex text, rectangles.
//
// `CMXParser` splits one line of wide text into fields at a delimiter, in
// place, and reads the fields back as text or numbers. The plain functions
// beside it are exported under their undecorated names: converters from short
// delimited texts to colours, rectangles, points and version numbers; hex
// text from and to raw data; layout rectangles; rounding; a digit test; and
// the directory of a loaded module. None of them keeps state between calls,
// so they may run on several threads at once; a parser is used by one thread
// at a time.
//
// Numbers in text, wherever they are read here, are decimal: leading white
// space (space, tab, line feed, vertical tab, form feed, carriage return) is
// skipped, then an optional sign and digits are taken up to the first other
// character; text without a number reads as 0. An integer outside the 32-bit
// range saturates to INT_MIN or INT_MAX. A floating-point number is
// digits with an optional fraction and an optional exponent ("1.5e-3"),
// rounded to nearest and independent of the C locale; a number that rounds
// beyond the type's largest value reads as an infinity, one that rounds
// below its smallest as zero. A float is the double rounded again, as a C
// conversion rounds it: up to FLT_MAX and half a unit in its last place
// (3.4028235677973366e38, not included) it is at most FLT_MAX.
#ifndef MXUNIT_CONVERT_H_
#define MXUNIT_CONVERT_H_

#include <string>
#include <vector>

#include "mxunit/object.h"

namespace MorvexUNIT {

// CMXParser
//
// An in-place delimiter tokenizer: it splits one line of wide text into
// fields at a delimiter and hands the fields out as text or numbers, without
// copying them.
//
// Splits
//
// The parser keeps its own copy of a text; a split overwrites each delimiter
// in the copy with NUL and records the split offsets: 0, the index of every
// delimiter in increasing order, then the text's length. Field 0 runs from
// index 0 to the first delimiter, field k >= 1 from offset[k] + 1 to
// offset[k + 1], each NUL-terminated in place. Clear writes the delimiters
// back.
//
// Consecutive delimiters give empty fields, a leading delimiter an empty
// first field, a trailing one an empty last field; nothing is trimmed,
// quoted or escaped. Offsets are kept in 32 bits, so the built-in splitter
// handles texts of any length up to 2^31 - 1 units (a longer text is refused
// like an empty one). push() keeps its 16-bit argument for splitting
// functions, which therefore record offsets up to 32,767 only.
//
// Lifetime of fields
//
// A pointer from String() or c_str() stays valid until the next Handle,
// HandleCB, Clear, assignment or destruction. A parser is used by one thread
// at a time.
//
// Example:
//
//   CMXParser parser;
//   parser.Handle(MXTEXT("10,20,ok"), 1, true);  // take the text and split it at commas
//   assert(parser.Counts() == 3);
//   assert(parser.Int(0, -1) == 10 && parser.Int(1, -1) == 20);
//   int length = 0;
//   const MXWCHAR* word = parser.String(2, length, nullptr);  // "ok", NUL-terminated in place
//   assert(length == 2 && word[0] == 'o');
//   assert(parser.Int(5, -1) == -1);  // no such field: the fallback
//
//   // Any other delimiter, through HandleCB.
//   parser.Handle(MXTEXT("1.5;2.25"), 1, false);
//   parser.HandleCB(nullptr, ';');
//   assert(parser.Double(1, 0.0) == 2.25);
class MXUNIT_API CMXParser {
 public:
  // A splitting function for HandleCB: it records the split of the parser's
  // text at `delimiter` exactly as the built-in splitter does (push(0), the
  // index of each delimiter in increasing order, then push(Length()); a NUL
  // written through c_str() over each delimiter) and returns 0, or -1.
  typedef int (*SplitFunction)(CMXParser* parser, MXWCHAR delimiter);

  // CMXParser::CMXParser(), copying
  //
  // A new parser has an empty text and no split recorded. Copies are deep:
  // the text (NULs of a split included), delimiter and offsets, so the copy
  // reads the same fields, and clearing one leaves the other split.
  CMXParser();
  CMXParser(const CMXParser& other);
  CMXParser& operator=(const CMXParser& other);
  virtual ~CMXParser();

  // CMXParser::Handle()
  //
  // Clears the parser, then takes `text` unless `length` is 0 (its length is
  // measured up to its first NUL; `length` only decides whether it is taken;
  // with 0 the text held so far stays, so it can be split again). With
  // `split` false returns 0. With `split` true splits the held text at
  // commas: 0, or -1 when the held text is empty. A null `text` with a
  // non-zero `length` is refused with -1 and the held text stays. The
  // MXString form is Handle(text->c_str(), text->length(), split); a null
  // `text` gives -1.
  int Handle(const MXWCHAR* text, int length, bool split);
  int Handle(const MXString* text, bool split);

  // CMXParser::HandleCB()
  //
  // Splits the held text at the low 16 bits of `delimiter`: with the
  // built-in splitter when `function` is null, else by calling `function`,
  // whose result is returned. An empty text gives -1 and changes nothing. A
  // split recorded earlier is cleared first, so the text is restored and
  // each split stands alone.
  int HandleCB(SplitFunction function, unsigned delimiter);

  // CMXParser::push()
  //
  // Appends one value to the split offsets (for splitting functions).
  void push(short offset);

  // CMXParser::Counts()
  //
  // Number of fields of the recorded split: offsets - 1, or -1 while no
  // split is recorded.
  int Counts() const;

  // CMXParser::String(), Int(), Float(), Double()
  //
  // The field readers take a field index from 0 and return `fallback` when
  // the text is empty, the index is out of range, or (only a splitting
  // function can record such) the field's bounds do not lie within the text.
  // String returns a pointer to the field inside the parser's text,
  // NUL-terminated in place, with its length in `length` (left unwritten when
  // the fallback is returned). Int, Float and Double read the field as a
  // number (see the top of this header); a field without a number reads as
  // 0, not the fallback.
  const MXWCHAR* String(int field, int& length, const MXWCHAR* fallback) const;
  int Int(int field, int fallback) const;
  float Float(int field, float fallback) const;
  double Double(int field, double fallback) const;

  // CMXParser::c_str(), CMXParser::Length()
  //
  // The parser's text storage, writable (NULs stand at the delimiters after
  // a split), and its length in code units, NULs of a split included.
  MXWCHAR* c_str();
  int Length() const;

  // CMXParser::Clear()
  //
  // Writes the delimiter back at every recorded delimiter index (indexes
  // outside the text are skipped) and drops the offsets; the text stays.
  void Clear();

 private:
  MXString m_text;
  unsigned m_delimiter;
  std::vector<LONG> m_offsets;
};

}  // namespace MorvexUNIT

extern "C" {

// Value converters. Each takes `text` unless `length` is 0 (then there are
// no fields), measured up to its NUL, splits it at `delimiter` and reads the
// leading fields as integers (see the top of this header; a space after each
// delimiter is accepted, a field without a number reads as 0). With fewer
// fields than needed, a null output, or a null text with a non-zero length,
// they return false and leave the output untouched; fields beyond those
// needed are ignored.
//
// ConvRgb: fields r, g, b; the colour is (r & 255) | (g & 255) << 8 |
// (b & 255) << 16.
MXUNIT_API bool ConvRgb(COLORREF* colour, const MXWCHAR* text, int length, MXWCHAR delimiter);
// ConvRect: fields left, top, right, bottom.
MXUNIT_API bool ConvRect(RECT* rect, const MXWCHAR* text, int length, MXWCHAR delimiter);
// ConvPoint: fields x, y.
MXUNIT_API bool ConvPoint(POINT* point, const MXWCHAR* text, int length, MXWCHAR delimiter);
// Splits `text` at full stops into up to four parts a.b.c.d (missing parts
// are 0, so an empty text gives 0 and 0) and writes a * 65536 + b to `ms`
// and c * 65536 + d to `ls`, in unsigned 32-bit arithmetic that wraps (a part
// above 65535 carries into the upper half). False, writing nothing, for a
// null text or output.
MXUNIT_API bool StrVersionToDWord(const MXWCHAR* text, DWORD* ms, DWORD* ls);

// Writes `count` 16-bit units as lowercase hex text into `out`, each with
// "%02x" (two digits up to 0xFF, three up to 0xFFF, else four), one after the
// other, NUL-terminated. Returns the number of characters written (2 * count
// when every unit is at most 0xFF); -1 when `out` or `units` is null; -2 when
// `capacity` is below 4 * count, or when the text with its NUL does not fit
// `capacity` (possible only with units above 0xFFF). Nothing is written on an
// error. A count of 0 or less writes nothing and returns 2 * count
// (saturated at INT_MIN).
MXUNIT_API int BinaryHexStr(MXWCHAR* out, int capacity, const unsigned short* units, int count);
// Appends `count` bytes to `*out` as lowercase hex text, two digits each; the
// earlier content stays. False, appending nothing, when `count` is 0 or
// `bytes` or `out` is null; a negative count appends nothing and gives true.
MXUNIT_API bool BinaryToString(std::string* out, const unsigned char* bytes, int count);
// Turns the NUL-terminated hex `text` (digits of either case, the high digit
// of each byte first) into bytes. The text passes through the ANSI code page
// (where hex digits stand as they are). False, writing nothing, when the text
// is null, has an odd length, holds a pair that is not two hex digits, or
// needs more than `capacity` bytes, or when `out` is null and the text is not
// empty. An empty text gives true.
MXUNIT_API bool HexStr2Binary(const MXWCHAR* text, unsigned char* out, int capacity);

// Places a child in a container of `width` x `height` from the layout
// rectangle `layout`, whose fields are a description, applied in this order:
// - right/bottom are the size; 65535 (the whole 32-bit value) with a
//   `reference` stands for the reference's width/height, without one it is
//   an ordinary size;
// - left/top are the position; 65535 centres: (extent - size) / 2, rounded
//   toward zero; a negative position counts back from the right/bottom edge;
// - the size becomes the far edge: 0 reaches the container's edge, a
//   negative size ends that far inside it, a positive one is added to the
//   position.
// Returns the child's rectangle; `layout` is not changed. Arithmetic is
// 32-bit and wraps around on overflow. A null layout gives (0, 0, 0, 0).
MXUNIT_API RECT RecalcuRect(int width, int height, const RECT* layout, const RECT* reference);
// RecalcuRect moved by (dx, dy).
MXUNIT_API RECT RecalcuRectOffset(int width, int height, const RECT* layout, int dx, int dy, const RECT* reference);
// (left, top, right, bottom) becomes (top, left, bottom, right); null: nothing.
MXUNIT_API void RotateRect(RECT* rect);
// `value` truncated toward zero, plus 1 when t mod 10^places is at least 5,
// where t is the single-precision product 10^places * value truncated toward
// zero: a fraction of 5 units of the last place looked at rounds up (with 1
// place, half up; with 2 places, 0.05 already does). Negative values always
// truncate, and so does every value with 0 places or fewer. Places above 9
// count as 9, and t is taken whole even beyond 32 bits; the result saturates
// at INT_MIN and INT_MAX, and NaN gives 0.
MXUNIT_API int FloatToInt(float value, int places);
// True when each of the first `count` units is a digit 0-9 (a NUL within the
// count gives false); false for a null pointer or a count below 1.
MXUNIT_API bool IsDigit(const MXWCHAR* text, int count);
// Writes the directory of `module`'s file into `buffer` (capacity
// `*capacity` characters, which is not written back) with its trailing
// separator (a path without one is written whole), and returns `buffer`.
// `module` is a module handle (on Windows), a dlopen() handle (elsewhere),
// or null for the process's executable; the separator is "\" on Windows and
// "/" elsewhere. When the path cannot be obtained or the directory does not
// fit with its NUL, the result is an empty text; with a capacity of 0 (or a
// null capacity address) nothing is written.
MXUNIT_API MXWCHAR* GetDirectory(HMODULE module, MXWCHAR* buffer, DWORD* capacity);

}  // extern "C"

#endif  // MXUNIT_CONVERT_H_
