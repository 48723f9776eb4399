/*
 * Breaks a text into lines that fit a rectangle and draws them, or only measures them when draw is
 * false. DrawTextBlock takes the text token by token and collects words until the next would not
 * fit, then hands the line to Layout, which measures, aligns and draws it and moves down. A line
 * that had to be cut gives back a position, and reading goes on from there. The result is the
 * height of the lines laid out, which ends once the rectangle is full.
 */
#include "desktop/text_block.h"

namespace kw {
namespace {

enum TokenKind { kBlanks, kLineBreak, kWord, kEnd };

struct Token {
  TokenKind kind;
  int start, end;
};

// A run of the text: [start, end); start < 0 is "none".
struct Span {
  int start = -1, end = -1;
  bool None() const { return start < 0; }
  int Length() const { return end - start; }
};

// Each token but the end takes at least one character, so the reading always moves on. CR LF is
// one break: at position 5 it runs to 7.
Token NextToken(const char* text, int pos) {
  const char c = text[pos];
  if (c == '\0') return {kEnd, pos, pos};
  if (c == ' ') {
    int end = pos;
    while (text[end] == ' ') ++end;
    return {kBlanks, pos, end};
  }
  if (c == '\r') return {kLineBreak, pos, text[pos + 1] == '\n' ? pos + 2 : pos + 1};
  if (c == '\n') return {kLineBreak, pos, pos + 1};
  int end = pos;
  while (text[end] && text[end] != ' ' && text[end] != '\r' && text[end] != '\n') ++end;
  return {kWord, pos, end};
}

class Layout {
 public:
  Layout(TextDevice& dev, const char* text, const PixRect& rect, unsigned alignment, bool draw)
      : dev_(dev), text_(text), alignment_(alignment), draw_(draw) {
    // Asked before UseTextMapping changes the answer; the rectangle too is converted while the
    // caller's mapping is still set.
    callerText_ = dev.IsTextMapping();
    rect_ = dev.LogicalToDevice(rect);
    dev.SaveState();
    dev.UseTextMapping();
    dev.ClipAbove(rect_.bottom);
    tm_ = dev.Metrics();
    y_ = rect_.top + tm_.externalLeading;
  }
  ~Layout() { dev_.RestoreState(); }

  int Width() const { return rect_.Width(); }
  int Extent(const Span& s) { return s.None() ? 0 : dev_.TextWidth(text_ + s.start, s.Length()); }
  int Used() const { return used_; }
  bool LinesDrawn() const { return lines_ > 0; }

  // Whether layout must stop: the rectangle's bottom is reached (or, in a
  // scaled mapping mode, the next line would pass it).
  bool Full() const {
    if (y_ >= rect_.bottom) return true;
    return !callerText_ && y_ + tm_.height > rect_.bottom;
  }

  // Draws one line; the position where it had to be cut, or -1.
  int DrawLine(Span line, bool mayJustify) {
    ++lines_;
    int cut = -1;
    if (!line.None()) {
      // Leftover justification would stretch the widths measured below. A line must stay under the
      // width: at 8 pixels a character and a width of 80, 9 characters fit and 10 do not.
      dev_.SetJustification(0, 0);
      int n = line.Length();
      while (n > 0 && dev_.TextWidth(text_ + line.start, n) >= Width()) --n;
      // A rectangle narrower than one character still takes one per line,
      // so that layout always moves on.
      if (n == 0) n = 1;
      if (n < line.Length()) {
        cut = line.start + n;
        line.end = cut;
      }
      Show(line, mayJustify);
    }
    y_ += tm_.height + tm_.externalLeading;
    used_ += tm_.height + tm_.externalLeading;
    return cut;
  }

 private:
  void Show(const Span& line, bool mayJustify) {
    const char* s = text_ + line.start;
    const int n = line.Length();
    const int extent = dev_.TextWidth(s, n);
    int x = rect_.left;
    switch (alignment_) {
      case kAlignRight:
        x = rect_.right - extent;
        break;
      case kAlignCenter:
        x = rect_.left + (rect_.right - extent - rect_.left) / 2;
        break;
      case kAlignJustified:
        if (mayJustify) {
          int blanks = 0;
          for (int i = 0; i < n; ++i) blanks += s[i] == ' ';
          // The spare width is shared among the blanks: 200 wide, 188 used and 4 blanks give 12
          // pixels, 3 for each.
          if (blanks > 0) dev_.SetJustification(rect_.right - extent - rect_.left, blanks);
        }
        break;
      default:
        break;
    }
    const bool inside = callerText_ || y_ + tm_.height <= rect_.bottom;
    if (draw_ && y_ < rect_.bottom && inside) dev_.DrawText(x, y_, s, n);
    dev_.SetJustification(0, 0);
  }

  TextDevice& dev_;
  const char* text_;
  unsigned alignment_;
  bool draw_;
  bool callerText_ = true;
  PixRect rect_;
  TextMetricsInfo tm_;
  int y_ = 0, used_ = 0, lines_ = 0;
};

}  // namespace

int DrawTextBlock(TextDevice& dev, const char* text, const PixRect& rect, unsigned alignment,
                  bool justifySingleLine, bool draw) {
  if (!text) text = "";
  Layout layout(dev, text, rect, alignment, draw);
  Span pending, soFar;  // the line up to its last word; the same with the blanks after it
  int pos = 0;
  for (;;) {
    const Token t = NextToken(text, pos);
    int cut = -1;
    bool stop = false;
    pos = t.end;
    switch (t.kind) {
      case kBlanks:
        soFar = {pending.None() ? t.start : pending.start, t.end};
        break;
      case kWord: {
        const Span candidate{soFar.None() ? t.start : soFar.start, t.end};
        if (layout.Extent(candidate) < layout.Width()) {
          pending = soFar = candidate;
        } else if (!pending.None()) {
          layout.DrawLine(pending, true);
          pending = soFar = Span();
          pos = t.start;  // the word starts the next line
        } else if (!soFar.None()) {
          layout.DrawLine(soFar, false);
          pending = soFar = Span();
          pos = t.start;
        } else {
          // A word too wide for a line of its own is cut: 25 characters of 8 pixels in a width of
          // 80 make 9, 9 and 7.
          cut = layout.DrawLine(candidate, false);
        }
        break;
      }
      case kLineBreak:
        // With no word pending this draws nothing but still moves down, which makes the empty
        // line.
        layout.DrawLine(pending, false);
        pending = soFar = Span();
        break;
      case kEnd:
        if (pending.None()) {
          stop = true;
          break;
        }
        {
          const bool first = !layout.LinesDrawn();
          // A single right-aligned line keeps its trailing blanks, so they hold the text off the
          // right edge. If they make it too wide, only blanks are cut off and the next round
          // stops.
          const Span line = first && alignment == kAlignRight ? soFar : pending;
          cut = layout.DrawLine(line, justifySingleLine && first);
          if (cut < 0) stop = true;
        }
        break;
    }
    if (stop) break;
    if (cut >= 0) {
      pos = cut;
      pending = soFar = Span();
    }
    if (layout.Full()) break;
  }
  return layout.Used();
}

}  // namespace kw
