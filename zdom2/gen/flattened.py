"""The flattened form of a record's optional single-value fields (the
records family uses it for a record with the `flattenedOptionals`
override). Per property the interface has a value getter, a presence test,
an optional view getter and an optional-value getter; the live class adds
the value read through the settable view and the settable view itself; the
setters come in the forms that `setterForms` names: from an optional view
(data: an optional data object), from a plain value, and a clear.

What it writes goes into the records family's templates (the getters,
setters and definitions holes); the reads and writes are those of the
plain form's engines, plus zdom2/types/OptionalField.h for the
optional-value getters. Python 3 standard library only.
"""

import cpp_face

FORMS = ("view", "value", "clear")


class Property:
    """One flattened optional property: the FieldFace of its Maybe field
    and the C++ type of its element."""

    def __init__(self, face):
        t = face.field.type
        if t.container != "Maybe" or t.category not in ("primitive", "enum"):
            raise ValueError(f"field {face.name}: only optional single values are flattened, not {t!r}")
        self.face = face
        self.upper = face.upper
        self.cls = face.cls                   # MaybeDouble
        if t.category == "enum":
            self.element = t.element
            self.element_includes = [cpp_face.ENUMERATIONS_INCLUDE]
        else:
            primitive = cpp_face.PRIMITIVE_TYPES[t.element]
            self.element = primitive.cpp
            self.element_includes = list(primitive.includes)

    @property
    def param(self):
        return self.element if self.element in ("bool", "int", "double") else f"const {self.element}&"


def properties(faces):
    return [Property(f) for f in faces]


def check_forms(forms, owner):
    unknown = [f for f in forms if f not in FORMS]
    if unknown or "view" not in forms:
        raise ValueError(f"{owner}: setter forms {forms!r} must be among {FORMS!r} and include 'view'")


def includes(props):
    """What the interface needs."""
    return ["<optional>"] + [f'"zdom2/types/I{p.cls}.h"' for p in props] + [
        i for p in props for i in p.element_includes]


def live_includes(props):
    return ['"zdom2/types/OptionalField.h"'] + [i for p in props for i in p.face.live_includes] + [
        i for p in props for i in p.face.data_includes]


def data_includes(props):
    return ['"zdom2/types/OptionalField.h"'] + [i for p in props for i in p.face.data_includes]


def interface_getters(props):
    values = "".join(f"    virtual {p.element} Get{p.upper}() const = 0;\n"
                     f"    virtual bool Has{p.upper}() const = 0;\n" for p in props)
    views = "".join(f"    virtual shared_ptr<I{p.cls}> Get{p.upper}Maybe() const = 0;\n"
                    f"    virtual std::optional<{p.element}> Get{p.upper}Optional() const = 0;\n" for p in props)
    return values + views


def _read_getters(props):
    return "".join(f"    {p.element} Get{p.upper}() const override;\n"
                   f"    bool Has{p.upper}() const override;\n"
                   f"    shared_ptr<I{p.cls}> Get{p.upper}Maybe() const override;\n"
                   f"    std::optional<{p.element}> Get{p.upper}Optional() const override;\n" for p in props)


def live_getters(props):
    return _read_getters(props) + "".join(
        f"    // The value through the settable view; throws on Nothing.\n"
        f"    virtual {p.element} GetMutable{p.upper}() const;\n"
        f"    shared_ptr<{p.cls}> GetMutable{p.upper}Maybe() const;\n" for p in props)


def _setters(props, forms, view_param):
    out = []
    for p in props:
        out.append(f"    void Set{p.upper}({view_param(p)} value);\n")
        if "value" in forms:
            out.append(f"    virtual void Set{p.upper}({p.param} value);\n")
        if "clear" in forms:
            out.append(f"    virtual void Clear{p.upper}();\n")
    return "".join(out)


def live_setters(props, forms):
    return _setters(props, forms, lambda p: f"const I{p.cls}&")


def data_getters(props):
    return _read_getters(props)


def data_setters(props, forms):
    return _setters(props, forms, lambda p: f"const shared_ptr<{p.cls}Data>&")


def _derived_setters(cls_name, p, forms):
    """The plain-value and clear forms: an optional data value made by the
    kind's Just or Nothing factory, handed to the view form."""
    out = []
    if "value" in forms:
        out.append(f"""
void {cls_name}::Set{p.upper}({p.param} value)
{{
    Set{p.upper}({{deref}}CreateJust{p.cls}Data(value));
}}
""")
    if "clear" in forms:
        out.append(f"""
void {cls_name}::Clear{p.upper}()
{{
    Set{p.upper}({{deref}}CreateNothing{p.cls}Data());
}}
""")
    return out


def _read_definitions(cls_name, p, view, optional):
    """The four readings of the interface: the value and the presence test
    through the optional view, the view itself, and the optional value."""
    return f"""
{p.element} {cls_name}::Get{p.upper}() const
{{
    return Get{p.upper}Maybe()->FromJust();
}}

bool {cls_name}::Has{p.upper}() const
{{
    return Get{p.upper}Maybe()->IsJust();
}}

shared_ptr<I{p.cls}> {cls_name}::Get{p.upper}Maybe() const
{{
    return {view};
}}

std::optional<{p.element}> {cls_name}::Get{p.upper}Optional() const
{{
    return {optional};
}}
"""


def live_definitions(name, props, forms):
    out = []
    for p in props:
        constant = f"{name}File::{p.face.constant}"
        factory = f"&MakeLiveView<{p.cls}, {p.cls}Patch>"
        out.append(_read_definitions(
            name, p, f"value_.ReadOnly<{p.cls}Patch>({constant}, {factory})",
            f"ReadLiveOptionalField(value_.time, *value_.fields->timeline, {constant}, &{p.cls}::ReadElement)"))
        out.append(f"""
{p.element} {name}::GetMutable{p.upper}() const
{{
    return GetMutable{p.upper}Maybe()->GetMutableElement();
}}

// The settable view carries this view's own flag: an optional single value
// has no extension fields for the flag to show.
shared_ptr<{p.cls}> {name}::GetMutable{p.upper}Maybe() const
{{
    return value_.Mutable<{p.cls}Patch>({constant}, {factory}, false);
}}

void {name}::Set{p.upper}(const I{p.cls}& value)
{{
    value_.SetChild<{p.cls}Patch>({constant}, {factory}, false, &{p.face.mirror}, {_bool(p.face.transient)}, value);
}}
""")
        out += [s.replace("{deref}", "*") for s in _derived_setters(name, p, forms)]
    return "".join(out)


def data_definitions(name, props, forms):
    out = []
    cls_name = name + "Data"
    for p in props:
        constant = f"{cls_name}File::{p.face.constant}"
        out.append(_read_definitions(
            cls_name, p, f"value_.Child({constant}, &MakeDataView<{p.cls}Data>)",
            f"ReadDataOptionalField(value_.value, {constant}, &{p.cls}Data::ReadElement)"))
        out.append(f"""
void {cls_name}::Set{p.upper}(const shared_ptr<{p.cls}Data>& value)
{{
    value_.Set({constant}, [&value] {{ return HeldValue(value); }});
}}
""")
        out += [s.replace("{deref}", "") for s in _derived_setters(cls_name, p, forms)]
    return "".join(out)


def _bool(value):
    return "true" if value else "false"
