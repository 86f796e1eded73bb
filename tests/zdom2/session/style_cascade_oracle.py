#!/usr/bin/env python3
"""An independent style cascade for the style-resolution test: cssselect
(with lxml) matches each selector against an XML document of the styled
objects and gives its specificity; the winner of each property is the
matching declaration of highest specificity, the later one among equals,
as CSS decides it.

Usage: style_cascade_oracle.py <scenario> <result>

The scenario holds one line per declaration and per object, fields
separated by tabs:
  decl  <selector>  <property>=<value>  ...   (in cascade order: the default
                                               sheet first, then the document)
  obj   <index>  <element>  <id or ->  <class,class,... or ->
The result gets one line per object and property that some declaration
sets: "<index>\t<property>\t<value>", sorted.

Exit status 3 when cssselect or lxml is missing, so the caller can tell a
missing tool from a failure.
"""

import sys

try:
    from cssselect import GenericTranslator, parse
    from lxml import etree
except ImportError as missing:
    sys.stderr.write(f"style_cascade_oracle: {missing}\n")
    sys.exit(3)


def read_scenario(path):
    declarations, objects = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "decl":
                properties = dict(p.split("=", 1) for p in parts[2:])
                declarations.append((parts[1], properties))
            elif parts[0] == "obj":
                object_id = "" if parts[3] == "-" else parts[3]
                classes = [] if parts[4] == "-" else parts[4].split(",")
                objects.append((parts[1], parts[2], object_id, classes))
    return declarations, objects


def build_document(objects):
    root = etree.Element("document")
    for index, element, object_id, classes in objects:
        # The index rides on an attribute no selector of the scenario names.
        node = etree.SubElement(root, element, {"object-index": index})
        if object_id:
            node.set("id", object_id)
        if classes:
            node.set("class", " ".join(classes))
    return root


def cascade(declarations, objects):
    root = build_document(objects)
    translator = GenericTranslator()
    winners = {}  # (object index, property) -> (specificity, order, value)
    for order, (selector, properties) in enumerate(declarations):
        specificity = parse(selector)[0].specificity()
        for node in root.xpath(translator.css_to_xpath(selector, prefix="descendant::")):
            for name, value in properties.items():
                key = (node.get("object-index"), name)
                rank = (specificity, order)
                if key not in winners or winners[key][:2] < rank:
                    winners[key] = (specificity, order, value)
    return {key: value for key, (_, _, value) in winners.items()}


def main(argv):
    declarations, objects = read_scenario(argv[1])
    result = cascade(declarations, objects)
    with open(argv[2], "w", encoding="utf-8") as f:
        for (index, name) in sorted(result, key=lambda k: (int(k[0]), k[1])):
            f.write(f"{index}\t{name}\t{result[(index, name)]}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
