"""Doxygen input filter: reads the headers' plain comments as documentation.

The headers are commented with // and /* */ as ordinary code. Doxygen reads only its own
comment forms, so this filter rewrites, line for line, the comments that document a
declaration: a file's first comment becomes its \\file text, a comment line at namespace or
class level documents what follows, and a comment after a member or enumerator on its line
documents that member. Comments inside function bodies stay plain, so the reference does not
show how a routine works. The line count is kept, so Doxygen's line numbers stay right.
"""
import re
import sys

# The heads of braces that open a scope whose comments document declarations (string literals
# are blanked first, so extern "C" reads extern "").
SCOPE = re.compile(r"^(inline\s+)?namespace\b|^extern\s+\"\"|"
                   r"^(typedef\s+)?(class|struct|union|enum)\b[^()]*$")
ENUM = re.compile(r"^(typedef\s+)?enum\b")
LITERAL = re.compile(r"\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])*'")
# A run of dots before a blank ("0 .. n-1") would end Doxygen's brief description there; a
# non-breaking space after it does not.
DOTS = re.compile(r"(?<=\.\.) ")


def text(comment):
    """Comment text as Doxygen is to read it."""
    return DOTS.sub("&nbsp;", comment)


def without_templates(code):
    """The code with its template<...> heads removed."""
    while True:
        start = code.find("template")
        if start < 0:
            return code
        depth, i = 0, code.find("<", start)
        if i < 0:
            return code
        while i < len(code):
            depth += {"<": 1, ">": -1}.get(code[i], 0)
            i += 1
            if depth == 0:
                break
        code = code[:start] + code[i:]


class Filter:
    def __init__(self):
        self.stack = []        # for each open brace: "scope" (namespace, class), "enum" or "body"
        self.pending = ""      # code since the last ; { or }
        self.in_block = False  # inside a /* */ comment
        self.doc_block = False  # and that comment documents a declaration
        self.seen_code = False

    def at_scope(self):
        return "body" not in self.stack

    def in_enum(self):
        return bool(self.stack) and self.stack[-1] == "enum"

    def follow_braces(self, code):
        for piece in re.split(r"([{};])", LITERAL.sub('""', code)):
            if piece == "{":
                head = without_templates(" ".join(self.pending.split())).strip()
                kind = "enum" if ENUM.search(head) else "scope" if SCOPE.search(head) else "body"
                self.stack.append(kind)
                self.pending = ""
            elif piece == "}":
                if self.stack:
                    self.stack.pop()
                self.pending = ""
            elif piece == ";":
                self.pending = ""
            else:
                self.pending += " " + piece

    def line(self, line):
        if self.in_block:
            if "*/" in line:
                self.in_block = False
            return text(line) if self.doc_block else line
        stripped = line.lstrip()
        indent = line[: len(line) - len(stripped)]
        documenting = self.at_scope()
        if stripped.startswith("//"):
            if not documenting or stripped.startswith("///"):
                return line
            return indent + "///" + text(stripped[2:]) + self.file_command()
        if stripped.startswith("/*"):
            self.in_block = "*/" not in stripped[2:]
            self.doc_block = documenting and not stripped.startswith("/**")
            if not self.doc_block:
                return line
            rest = text(stripped[2:])
            if self.in_block:
                return indent + "/**" + rest + self.file_command()
            return indent + "/**" + rest[:-2].rstrip() + self.file_command() + " */"
        code, comment = split_comment(line)
        if stripped.startswith("#"):
            return line
        if stripped:
            self.seen_code = True
        self.follow_braces(code)
        member = code.rstrip().endswith((";", ",")) or (self.in_enum() and code.strip() != "")
        if comment and documenting and member:
            marker = "///<" if comment.startswith("//") else "/**<"
            return code + marker + text(comment[2:])
        if comment.startswith("/*") and "*/" not in comment[2:]:
            self.in_block = True
            self.doc_block = False
        return line

    def file_command(self):
        """\\file after the first line of the file's first comment, which documents the file."""
        if self.seen_code:
            return ""
        self.seen_code = True
        return " \\file"


def split_comment(line):
    """The line's code and its trailing comment (empty when it has none)."""
    plain = LITERAL.sub(lambda m: "_" * len(m.group(0)), line)
    found = [i for i in (plain.find("//"), plain.find("/*")) if i >= 0]
    if not found:
        return line, ""
    return line[: min(found)], line[min(found):]


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.read().split("\n")
    f = Filter()
    sys.stdout.write("\n".join(f.line(line) for line in lines))


if __name__ == "__main__":
    main()
