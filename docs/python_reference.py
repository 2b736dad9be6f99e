"""Writes the Python module's reference, pydoc's page of erk8 and of its submodules, into a folder.

Usage: python_reference.py OUTPUT_DIR [MODULE_DIR]. MODULE_DIR is where the built module is
imported from; without it (a build without the Python module) the page says how to build it.
Links that pydoc makes to pages it does not write here (the standard library's modules) are
turned into plain text and the link to the module's file on disk is dropped, so every link of
the pages resolves.
"""
import os
import pkgutil
import pydoc
import re
import shutil
import sys

PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{title}</title></head>
<body>
{body}
{back}</body></html>
"""
STYLE = '<link rel="stylesheet" type="text/css" href="_pydoc.css">\n'
BACK = '<p><a href="../index.html">The erk8 user guide</a></p>\n'
NOT_BUILT = """<h1>Python module erk8</h1>
<p>This build has no Python module: configure with <code>-DRELAX_PYTHON=ON</code> and build the
target <code>docs</code> again to see its reference here.</p>"""
LINK = re.compile(r'<a href="([^"#]*)(#[^"]*)?">(.*?)</a>', re.S)


def module_names(name):
    """The module and its submodules, if it is a package."""
    module = pydoc.locate(name)
    names = [name]
    for info in pkgutil.walk_packages(getattr(module, "__path__", []), name + "."):
        names.append(info.name)
    return names


def page_of(name):
    module = pydoc.locate(name)
    return pydoc.html.page(pydoc.describe(module), pydoc.html.document(module, name))


def local_links_only(html, pages):
    """Keeps the links to pages in pages and to anchors; the others become their text."""
    def keep(match):
        target = match.group(1)
        if target == "" or target in pages:
            return match.group(0)
        if target.startswith("file:"):
            return ""
        return match.group(3)
    return LINK.sub(keep, html)


def copy_style(output):
    """pydoc's style sheet (Python 3.11 and later; older ones style the page inline)."""
    import pydoc_data
    style = os.path.join(os.path.dirname(pydoc_data.__file__), "_pydoc.css")
    if os.path.exists(style):
        shutil.copy(style, os.path.join(output, "_pydoc.css"))


def main():
    output = sys.argv[1]
    os.makedirs(output, exist_ok=True)
    if len(sys.argv) < 3 or not sys.argv[2]:
        with open(os.path.join(output, "erk8.html"), "w", encoding="utf-8") as page:
            page.write(PAGE.format(title="erk8 (Python)", body=NOT_BUILT, back=BACK))
        return
    sys.path.insert(0, sys.argv[2])
    copy_style(output)
    names = module_names("erk8")
    pages = {name + ".html" for name in names}
    for name in names:
        with open(os.path.join(output, name + ".html"), "w", encoding="utf-8") as page:
            html = local_links_only(page_of(name), pages)
            html = html.replace("</head>", STYLE + "</head>", 1)
            page.write(html.replace("<body>", "<body>\n" + BACK, 1))


if __name__ == "__main__":
    main()
