"""The built guide as a reader meets it: the index page renders in headless Chromium (and leaves
a screenshot in the build tree), and every link between the built pages resolves."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
from html import escape as html_escape
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit

import pytest

HTML = os.environ.get("DOCS_HTML", "")
SCREENSHOT = os.environ.get("DOCS_SCREENSHOT", "")
CHROMIUM = os.environ.get("CHROMIUM", "")
WINDOW = (1280, 1000)


class Page(HTMLParser):
    """The anchors a page defines and the links it makes."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name in ("id", "name") if tag == "a" else ("id",):
            if attrs.get(name):
                self.anchors.add(attrs[name])
        for name in ("href", "src"):
            if attrs.get(name) is not None:
                self.links.append(attrs[name])


def parse(path):
    """The page's anchors and links."""
    page = Page()
    with open(path, encoding="utf-8", errors="replace") as source:
        page.feed(source.read())
    return page


# The pages that Doxygen's navigation tree and search index name, in its JavaScript files. Their
# anchors are not checked: the tree of a header names its namespace members by anchors of the
# header's page, which Doxygen gives to the namespace's page instead, so such an entry opens the
# header's page at its top.
SCRIPT_LINK = re.compile(r"[\"']([^\"'\s]+\.html(?:#[^\"'\s]*)?)[\"']")


def links_of(root):
    """Every page under root with the links it makes (in its script, for a .js file) and the
    anchors of the HTML pages."""
    links, anchors = {}, {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.normpath(os.path.join(folder, name))
            if name.endswith(".html"):
                page = parse(path)
                links[path], anchors[path] = page.links, page.anchors
            elif name.endswith(".js"):
                with open(path, encoding="utf-8", errors="replace") as script:
                    found = SCRIPT_LINK.findall(script.read())
                links[path] = [link.split("#")[0] for link in found]
    return links, anchors


def broken_links(root):
    """Every link of the pages under root that names a missing file or anchor, or leaves root,
    as (page, link) pairs. Links with a scheme (http:, mailto:, javascript:, ...) are external."""
    root = os.path.normpath(str(root))
    links, anchors = links_of(root)
    broken = []
    for path, found in sorted(links.items()):
        for link in found:
            parts = urlsplit(link)
            if parts.scheme or parts.netloc:
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), unquote(parts.path)))
            if not parts.path:
                target = path
            inside = os.path.commonpath([root, target]) == root
            missing_anchor = parts.fragment and parts.fragment not in anchors.get(target, ())
            if not inside or not os.path.exists(target) or missing_anchor:
                broken.append((os.path.relpath(path, root), link))
    return broken


def test_the_link_check_finds_missing_files_and_anchors(tmp_path):
    root = tmp_path / "html"
    (root / "sub").mkdir(parents=True)
    (tmp_path / "outside.html").write_text("<p>beside the built pages</p>")
    (root / "index.html").write_text(
        '<a href="sub/page.html#here">ok</a> <a href="#top" id="top">ok</a>'
        '<a href="https://example.org/x.html">external</a> <img src="missing.png">'
        '<a href="sub/page.html#nowhere">no anchor</a> <a href="gone.html">no file</a>'
        '<a href="../outside.html">outside</a>')
    (root / "sub" / "page.html").write_text('<h1 id="here">Page</h1>'
                                            '<a href="../index.html">up</a>')
    (root / "tree.js").write_text('var tree = [["Page", "sub/page.html#here"],\n'
                                  '            ["Gone", "gone.html"]];\n')
    assert broken_links(root) == [("index.html", "missing.png"),
                                  ("index.html", "sub/page.html#nowhere"),
                                  ("index.html", "gone.html"),
                                  ("index.html", "../outside.html"),
                                  ("tree.js", "gone.html")]


@pytest.fixture(name="html")
def built_html():
    assert os.path.isfile(os.path.join(HTML, "index.html")), "build the target docs first"
    return HTML


def test_every_internal_link_resolves(html):
    assert broken_links(html) == []


# The guide's pages: the built page, its source in docs/ and its heading.
GUIDE = [("getting_started.html", "getting_started.md", "Getting started"),
         ("concepts_guide.html", "concepts.md", "Concepts"),
         ("python.html", "python.md", "Python"),
         ("c_fortran.html", "c_fortran.md", "C and Fortran"),
         ("classic.html", "classic.md", "The classic face and the program"),
         ("install.html", "install.md", "Installing"),
         ("performance.html", "performance.md", "Performance"),
         ("development.html", "development.md", "Development"),
         ("reference.html", "reference.md", "API reference")]


def title(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    return text[text.index("<title>") + 7:text.index("</title>")]


def test_the_guide_reaches_every_part(html):
    """The index links each page of the guide (and no generated page took a guide page's
    name); the reference page links the C++ and C reference and the Python module's page."""
    links = set(parse(os.path.join(html, "index.html")).links)
    for page, _, heading in GUIDE:
        assert page in links
        assert title(os.path.join(html, page)).endswith(": " + heading)
    reference = set(parse(os.path.join(html, "reference.html")).links)
    assert {"classes.html", "erk8_8h.html", "python/erk8.html"} <= reference
    assert "erk8" in title(os.path.join(html, "python", "erk8.html"))


def headings(source):
    """The section headings of a guide page's source in docs/."""
    source = os.path.join(os.path.dirname(__file__), "..", source)
    with open(source, encoding="utf-8") as markdown:
        found = re.findall(r"^##+ (.*?)(?: \{#\w+\})?$", markdown.read(), re.M)
    return [html_escape(heading.replace("`", "")) for heading in found]


def test_every_section_of_the_guide_is_built(html):
    """A command that swallows the rest of a page (an \\example, say) loses its sections."""
    for page, source, _ in GUIDE:
        with open(os.path.join(html, page), encoding="utf-8") as built:
            text = built.read()
        assert [h for h in headings(source) if h not in text] == [], page


def test_no_guide_page_shows_raw_markup(html):
    """Markup Doxygen left as it was (after a broken command, say) shows as text."""
    raw = ("&lt;tt&gt;", "@section", "@subsection", "@ref ", "\\ref ", "\\snippet", "\\include",
           "\\subpage", "[TOC]")
    for page in ["index.html", *(page for page, _, _ in GUIDE)]:
        with open(os.path.join(html, page), encoding="utf-8") as source:
            text = source.read()
        assert [mark for mark in raw if mark in text] == [], page


def chromium(*arguments):
    """Runs headless Chromium on the built index page with a new, empty profile."""
    assert CHROMIUM, "no Chromium was found (Debian's chromium; tools/setup.sh installs it)"
    profile = tempfile.mkdtemp(prefix="docs-chromium-")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    index = "file://" + os.path.abspath(os.path.join(HTML, "index.html"))
    try:
        return subprocess.run([CHROMIUM, *flags, *arguments, index], capture_output=True,
                              text=True, timeout=120, check=True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def test_the_index_page_renders(html):
    dom = chromium("--dump-dom").stdout
    assert "erk8 user guide" in dom
    assert 'href="getting_started.html"' in dom
    if os.path.exists(SCREENSHOT):
        os.remove(SCREENSHOT)
    # The time budget lets the navigation tree's scripts finish before the picture is taken.
    chromium("--window-size=%d,%d" % WINDOW, "--hide-scrollbars", "--virtual-time-budget=5000",
             "--screenshot=" + SCREENSHOT)
    with open(SCREENSHOT, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", header[16:24]) == WINDOW
