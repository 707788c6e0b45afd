"""The README and the pages under docs/ link to each other, to their
pictures and to files of the repository: every relative link must lead to a
file that exists and, when it names an anchor, to a heading of that page.
Anchors are made from headings the way GitHub makes them."""
import os
import re

import pytest

from conftest import REPOSITORY

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def _pages():
    pages = [os.path.join(REPOSITORY, "README.md")]
    docs = os.path.join(REPOSITORY, "docs")
    pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    for other in ("bench/RESULTS.md", "fuzz/FINDINGS.md"):
        if os.path.exists(os.path.join(REPOSITORY, other)):
            pages.append(os.path.join(REPOSITORY, other))
    return pages


def _outside_code(text):
    """The lines of a Markdown text that are not inside a fenced block."""
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield line


def anchors(text):
    """The anchors of a page's headings: lower case, punctuation other than
    '-' and '_' dropped, spaces turned into '-', repeats numbered."""
    seen = {}
    result = set()
    for line in _outside_code(text):
        match = re.match(r"#{1,6} (.*)", line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


@pytest.mark.parametrize("heading, anchor", [
    ("## Photographs: orientation and colour profiles", "photographs-orientation-and-colour-profiles"),
    ("## Large collections: `-j` or Dask", "large-collections--j-or-dask"),
    ("# Using the library from C#", "using-the-library-from-c"),
    ("## Debian packages\n## Debian packages", "debian-packages-1"),
])
def test_anchors_follow_githubs_rule(heading, anchor):
    assert anchor in anchors(heading)


def test_headings_in_code_blocks_make_no_anchor():
    assert anchors("```c\n#include <stdio.h>\n```\n") == set()


@pytest.mark.parametrize("page", _pages(), ids=lambda path: os.path.relpath(path, REPOSITORY))
def test_every_relative_link_resolves(page):
    with open(page, encoding="utf-8") as source:
        text = source.read()
    broken = []
    for line in _outside_code(text):
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target):
                continue  # http:, https:, mailto:
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(resolved):
                broken.append("%s: no such file" % target)
            elif anchor and resolved.endswith(".md"):
                with open(resolved, encoding="utf-8") as linked:
                    if anchor not in anchors(linked.read()):
                        broken.append("%s: no such heading" % target)
    assert broken == []


def test_docs_index_lists_every_page():
    docs = os.path.join(REPOSITORY, "docs")
    with open(os.path.join(docs, "README.md"), encoding="utf-8") as index:
        listed = set(LINK.findall(index.read()))
    pages = {name for name in os.listdir(docs) if name.endswith(".md") and name != "README.md"}
    assert pages - listed == set()
