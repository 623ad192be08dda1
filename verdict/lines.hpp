// The verdict's lines: the findings said in full at the end of a run, the first line alone
// the answer (where the card is, its byte order, whether anything else was found), then the
// byte order with its reasons, then each finding with what to do. The lines go to the
// caller's sink: standard error for the scan, the page for a recording.
#pragma once

#include "verdict/findings.hpp"

namespace kestrawl::verdict {

// Writes `findings` one line a call of `line` (no line end). Every line is at most 79
// columns; a longer one goes on, at words, under an indent.
void Write(const Findings& findings, void (*line)(const char* text));

// The findings in the order the lines say them (the indexes of `findings.list`): the stuck
// and unmoved lines, what they bring, the findings of their own, then the channels outside
// their windows that a mode of failure explains. Returns how many.
int SaidOrder(const Findings& findings, int (&order)[kMostFindings]);

// The first line alone, the answer, unwrapped: where a line of its own is wanted.
constexpr int kAnswerLineSize = 768;  // the longest label and every figure fit
void AnswerLine(const Findings& findings, char (&text)[kAnswerLineSize]);
// Writes the answer as Write does, in its wrapped lines, where it stands alone: in place of
// "below", how to have the findings said.
void WriteAnswer(const Findings& findings, void (*line)(const char* text));

}  // namespace kestrawl::verdict
