"""The Doxygen input filter documents declarations from their plain comments and leaves the
comments inside function bodies alone."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from doxygen_filter import Filter  # noqa: E402


def filtered(text):
    f = Filter()
    return "\n".join(f.line(line) for line in text.split("\n"))


CPP = """// What the file is for.
#pragma once
#include <vector>

namespace erk8 {

// A class.
template <class F>
struct Box {
  int n = 0;  // the count
  // Does a thing to y[0 .. n-1].
  void run() {
    // inside a body
    int k = 0;  // a local
  }
};

// A function template whose parameter list says class.
template <class F>
void fill(F f) {
  // inside a body
}

}  // namespace erk8"""

CPP_FILTERED = """/// What the file is for. \\file
#pragma once
#include <vector>

namespace erk8 {

/// A class.
template <class F>
struct Box {
  int n = 0;  ///< the count
  /// Does a thing to y[0 ..&nbsp;n-1].
  void run() {
    // inside a body
    int k = 0;  // a local
  }
};

/// A function template whose parameter list says class.
template <class F>
void fill(F f) {
  // inside a body
}

}  // namespace erk8"""

C = """/* The C header,
 * on two lines .. of text. */
#ifdef __cplusplus
extern "C" {
#endif
/* The codes. */
enum code {
  OK = 0,   /* fine */
  BAD = -1  /* not fine */
};
typedef int (*rhs)(double t, const char* s); /* "a // in a string" */
"""

C_FILTERED = """/** The C header, \\file
 * on two lines ..&nbsp;of text. */
#ifdef __cplusplus
extern "C" {
#endif
/** The codes. */
enum code {
  OK = 0,   /**< fine */
  BAD = -1  /**< not fine */
};
typedef int (*rhs)(double t, const char* s); /**< "a // in a string" */
"""


def test_cpp_comments_document_declarations_only():
    assert filtered(CPP) == CPP_FILTERED


def test_c_comments_document_declarations_only():
    assert filtered(C) == C_FILTERED
