"""A reference model of loading a scene from a document, over Python's own
XML parser, for the scene tests.

Reads a JSON object on standard input: {"seeds": [n...], "count": objects per
document}. For each seed it writes a random document and what a scene loaded
from it must hold, derived here from the rules alone:

- one scene object per canvas object of a known kind, in document order,
  with draw order 1000 plus its document index; a generic kind ("zStar")
  gets none and an error line;
- ids: the first object of an id is the one found by it, each later one
  logs one warning; an empty id is never registered;
- visibility starts from the object's own flags (placeholders of images,
  SWF graphics, PDF pages and texts, and degenerate-invisible lines and
  arrows start hidden), then covers are applied container by container in
  document order: "manual" makes the manual covers the covers and hides the
  cover object; "single" makes the cover object the only cover (none when
  it is absent) and hides the manual covers; a cover type the schema does
  not know warns and changes nothing;
- children in document order, repeats kept, absent ids warned and skipped;
  a child link that makes an object contain itself is dropped with a
  warning; a child's parent is the last container listing it;
- smart structures: members resolved like children; a linear structure's
  baseline is its object or null, silently.

Writes a JSON list, one entry per seed: {"xml": text, "objects": [...],
"logs": [...]}, each object {"index", "id", "type", "drawOrder", "visible",
"parent" (document index or -1), "children", "covers" (document indexes),
"chapter", "page", "smart" (null or {"children", "baseline"})}, and logs as
"LEVEL|message" in the order the scene writes them.
"""
import json
import random
import sys
import xml.etree.ElementTree as ET

TYPES = {
    "zGroup": "Group", "zBracketFrame": "BracketFrame", "zCircle": "Circle",
    "zCircleFrame": "CircleFrame", "zInvisibleFrame": "InvisibleFrame",
    "zZoomArea": "ZoomArea", "zShape": "Shape", "zRectangleFrame": "RectangleFrame",
    "zSquare": "Square", "zTriangle": "Triangle", "zSwfGraphics": "SwfGraphics",
    "zPdf": "Pdf", "zImage": "Image", "zPlaceholder": "Placeholder", "zLine": "Line",
    "zArrow": "Arrow", "zText": "Text", "zVideo": "Video", "zMarker": "Marker",
    "zPencil": "Pencil",
}
CONTAINERS = {"zGroup", "zBracketFrame", "zRectangleFrame", "zCircleFrame",
              "zInvisibleFrame", "zSquare", "zCircle", "zTriangle"}
PLACEHOLDER_KINDS = {"zImage", "zSwfGraphics", "zPdf", "zText"}
CONNECTORS = {"zLine", "zArrow"}


# ---- writing a random document -------------------------------------------

def refs_xml(ids):
    return "<xArray>" + "".join('<xRef value="%s"/>' % i for i in ids) + "</xArray>"


def random_document(rng, count):
    pool = ["o%d" % i for i in range(count * 3 // 4)] + [""]
    missing = ["gone%d" % i for i in range(3)]

    def some_ids(most):
        return [rng.choice(pool + missing) for _ in range(rng.randint(0, most))]

    parts = []
    for _ in range(count):
        kind = rng.choice(list(TYPES) + ["zStar"])
        oid = rng.choice(pool)
        if kind == "zStar":
            parts.append('<xConstructor type="zObject" name="zStar"><xField name="id">'
                         '<xString value="%s"/></xField></xConstructor>' % oid)
            continue
        body = '<id><string value="%s"/></id>' % oid
        fields = []
        if kind == "zVideo":
            body += '<videoType><string value="youtube"/></videoType>'
        if kind == "zShape":
            body += '<shapeType><xEnum type="shapeType" value="oval"/></shapeType>'
        if kind in PLACEHOLDER_KINDS and rng.random() < 0.3:
            body += '<isPlaceholder><bool value="true"/></isPlaceholder>'
        if kind in CONNECTORS and rng.random() < 0.3:
            fields.append('<xField name="degenerateInvisible"><xBool value="true"/></xField>')
        if kind in CONTAINERS:
            body += "<children><array>%s</array></children>" % "".join(
                '<ref value="%s"/>' % i for i in some_ids(4))
            cover_type = rng.choice(["manual", "single", "single", "sideways", None])
            if cover_type is not None:
                fields.append('<xField name="coverType"><xEnum type="CoverType" value="%s"/></xField>'
                              % cover_type)
            if rng.random() < 0.5:
                fields.append('<xField name="coverObject"><xJust><xRef value="%s"/></xJust></xField>'
                              % rng.choice(pool + missing))
            if rng.random() < 0.5:
                fields.append('<xField name="manualCovers">%s</xField>' % refs_xml(some_ids(3)))
            for flag in ("isChapter", "isPage"):
                if rng.random() < 0.3:
                    fields.append('<xField name="%s"><xBool value="true"/></xField>' % flag)
            if rng.random() < 0.4:
                fields.append('<xField name="smartStructure"><xJust>%s</xJust></xField>'
                              % random_structure(rng, pool + missing, some_ids))
        if fields:
            body += "<xFields>" + "".join(fields) + "</xFields>"
        parts.append("<%s>%s</%s>" % (kind, body, kind))
    overview = ""
    if rng.random() < 0.7:
        overview = ('<overview><overview><smartStructure>%s</smartStructure></overview></overview>'
                    % typed_structure(rng, pool + missing, some_ids))
    return "<zavra>%s<zObjects><array>%s</array></zObjects></zavra>" % (overview, "".join(parts))


def random_structure(rng, ids, some_ids):
    if rng.random() < 0.5:
        fields = '<xField name="id"><xString value="s"/></xField><xField name="children">%s</xField>' % refs_xml(
            some_ids(4))
        if rng.random() < 0.7:
            fields += '<xField name="baseline"><xJust><xRef value="%s"/></xJust></xField>' % rng.choice(ids)
        return '<xConstructor type="smartStructure" name="linearSmartStructure">%s</xConstructor>' % fields
    return ('<xConstructor type="smartStructure" name="chainSmartStructure"><xField name="id">'
            '<xString value="s"/></xField><xField name="children">%s</xField></xConstructor>' % refs_xml(some_ids(4)))


def typed_structure(rng, ids, some_ids):
    children = "".join('<ref value="%s"/>' % i for i in some_ids(4))
    baseline = ""
    if rng.random() < 0.7:
        baseline = '<xFields><xField name="baseline"><xJust><xRef value="%s"/></xJust></xField></xFields>' % rng.choice(ids)
    return ('<linearSmartStructure><id><string value="s"/></id><children><array>%s</array></children>%s'
            '</linearSmartStructure>' % (children, baseline))


# ---- reading it back, by the rules ----------------------------------------

def xfields(element):
    found = {}
    for holder in element.findall("xFields"):
        for field in holder.findall("xField"):
            found[field.get("name")] = field[0]
    for field in element.findall("xField"):
        found[field.get("name")] = field[0]
    return found


def ref_list(value):
    if value is None:
        return []
    return [r.get("value") for r in value if r.tag in ("ref", "xRef")]


def read_structure(value):
    """(kind, children ids, baseline id or None) of a typed or generic structure."""
    if value.tag == "xConstructor":
        kind = value.get("name")
        fields = xfields(value)
        children = ref_list(fields.get("children"))
        baseline = fields.get("baseline")
    else:
        kind = value.tag
        array = value.find("children/array")
        children = ref_list(array)
        baseline = xfields(value).get("baseline")
    baseline_id = None
    if baseline is not None and baseline.tag == "xJust":
        baseline_id = baseline[0].get("value")
    return kind, children, baseline_id


def break_loops(objects, logs):
    """Drops each child link that leads back to an object still being walked
    (depth first from each object in document order), with a warning."""
    state = {}

    def visit(obj):
        state[obj["index"]] = "walking"
        kids = obj.get("kids", [])
        i = 0
        while i < len(kids):
            child = kids[i]
            seen = state.get(child["index"])
            if seen == "walking":
                logs.append('WARN|Scene::CreateViewModel(): "%s" would contain itself through its child "%s"; '
                            'the link is dropped' % (obj["id"], child["id"]))
                del kids[i]
                continue
            i += 1
            if seen is None:
                visit(child)
        state[obj["index"]] = "done"

    for obj in objects:
        if obj["index"] not in state:
            visit(obj)


def expected_scene(text):
    root = ET.fromstring(text)
    objects, logs, by_id = [], [], {}
    for index, element in enumerate(root.find("zObjects/array")):
        fields = xfields(element)
        kind = element.get("name") if element.tag == "xConstructor" else element.tag
        oid = fields["id"].get("value") if "id" in fields else element.find("id/string").get("value")
        if kind not in TYPES:
            logs.append('ERROR|Failed to load a ZDOM ZObject "%s"' % oid)
            continue
        placeholder = element.find("isPlaceholder/bool")
        visible = True
        if kind in PLACEHOLDER_KINDS and placeholder is not None and placeholder.get("value") == "true":
            visible = False
        degenerate = fields.get("degenerateInvisible")
        if kind in CONNECTORS and degenerate is not None and degenerate.get("value") == "true":
            visible = False
        obj = {"index": index, "id": oid, "kind": kind, "type": TYPES[kind], "drawOrder": 1000 + index,
               "visible": visible, "parent": -1, "children": [], "covers": [], "smart": None,
               "chapter": kind in CONTAINERS and "isChapter" in fields,
               "page": kind in CONTAINERS and "isPage" in fields, "element": element, "fields": fields}
        objects.append(obj)
        if oid != "":
            if oid in by_id:
                logs.append('WARN|Duplicate entity id "%s" in SceneEntityStore' % oid)
            else:
                by_id[oid] = obj

    def resolve(ids):
        found = []
        for i in ids:
            if i in by_id:
                found.append(by_id[i])
            else:
                logs.append('WARN|Missing entity "%s" from scene' % i)
        return found

    def structure(value):
        kind, children, baseline = read_structure(value)
        members = resolve(children)
        base = by_id.get(baseline) if kind == "linearSmartStructure" and baseline is not None else None
        return {"children": [m["index"] for m in members], "baseline": base["index"] if base else -1}

    for obj in objects:
        if obj["kind"] not in CONTAINERS:
            continue
        fields = obj["fields"]
        cover = None
        if "coverObject" in fields and fields["coverObject"].tag == "xJust":
            cover = by_id.get(fields["coverObject"][0].get("value"))
        manual = resolve(ref_list(fields.get("manualCovers")))
        cover_type = fields["coverType"].get("value") if "coverType" in fields else "single"
        if cover_type == "manual":
            obj["covers"] = [m["index"] for m in manual]
            if cover:
                cover["visible"] = False
        elif cover_type == "single":
            if cover:
                obj["covers"] = [cover["index"]]
            for m in manual:
                m["visible"] = False
        else:
            logs.append("WARN|Unknown cover type")
        obj["kids"] = resolve(ref_list(obj["element"].find("children/array")))
        if "smartStructure" in fields and fields["smartStructure"].tag == "xJust":
            obj["smart"] = structure(fields["smartStructure"][0])

    break_loops(objects, logs)
    for obj in objects:
        for child in obj.get("kids", []):
            child["parent"] = obj["index"]
        obj["children"] = [c["index"] for c in obj.get("kids", [])]

    overview = None
    value = root.find("overview/overview/smartStructure")
    if value is not None and len(value):
        overview = structure(value[0])
    for obj in objects:
        for key in ("element", "fields", "kind", "kids"):
            obj.pop(key, None)
    return {"objects": objects, "logs": logs, "overview": overview}


def main():
    request = json.load(sys.stdin)
    out = []
    for seed in request["seeds"]:
        text = random_document(random.Random(seed), request["count"])
        entry = expected_scene(text)
        entry["xml"] = text
        out.append(entry)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
