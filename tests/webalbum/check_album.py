#!/usr/bin/env python3
"""Checks an album's pages with python's own HTML parser: every value that carries special
characters arrives as text or as an attribute value, and no tag of its own gets in.

usage: check_album.py ALBUM_FOLDER TITLE ALBUM_TITLE"""
import html
import html.parser
import pathlib
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.text = []
        self.attrs = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self.attrs.extend(v for _, v in attrs if v is not None)

    def handle_data(self, data):
        self.text.append(data)


def parse(path):
    p = Page()
    p.feed(path.read_text(encoding="utf-8"))
    p.close()
    p.joined = "".join(p.text)
    return p


def main():
    album, title, album_title = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    errors = []
    pages = list(album.glob("*.htm")) + list(album.glob("pictures/*.htm")) + list(album.glob("memos/*.htm"))
    if len(pages) < 4:
        errors.append("too few pages: %d" % len(pages))
    for path in pages:
        p = parse(path)
        if "injected" in p.tags:
            errors.append("%s: a value added a tag" % path.name)
        if 'charset="utf-8"' not in path.read_text(encoding="utf-8"):
            errors.append("%s: no utf-8 declaration" % path.name)
    pres = parse(album / "presentation.htm")
    if album_title not in pres.joined:
        errors.append("presentation.htm: the album title is not its text")
    menu = parse(album / "menu.htm")
    if title not in menu.attrs:
        errors.append("menu.htm: the title is not an alt value")
    picture_pages = sorted(album.glob("pictures/*.htm"))
    if not any(title in parse(p).joined for p in picture_pages):
        errors.append("no picture page shows the title as text")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
