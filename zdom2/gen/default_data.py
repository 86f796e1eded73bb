"""The default data of the named kinds of sum types, as C++: per kind a
factory CreateDefault<Kind>Data (or the name a defaultFactoryName override
gives) taking the mandatory fields in field order and storing every other
field's schema default, present or among the phantom fields, and a filler
AddMissing<Kind>Fields of the phantom defaults. Shared by the families that
write sum types (sums, zobjects). Python 3 standard library only.
"""

import cpp_face
from cpp_face import cpp_string


def _leaf(cls, argument, make="zdom2::make_shared"):
    return f"{make}<{cls}>({argument})"


def _default_value(field, where, make="zdom2::make_shared"):
    """The C++ expression of a new generic value holding the field's
    default, made by the function template `make`; ValueError for a default
    this family cannot write."""
    t, value = field.type, field.default
    if t.container == "Maybe":
        if value is not None:
            raise ValueError(f"{where}: only Nothing is written as an optional default")
        return _leaf("XMaybeData", "nullptr", make)
    if t.container == "Array":
        if value != []:
            raise ValueError(f"{where}: only the empty array is written as an array default")
        return _leaf("XArrayData", "std::vector<shared_ptr<XTypeData>>()", make)
    if t.category == "enum":
        return _leaf("XEnumData", f"{cpp_string(t.element)}, {cpp_string(value)}", make)
    keyword = t.element
    if keyword == "bool":
        return _leaf("XBoolData", "true" if value else "false", make)
    if keyword == "int":
        return _leaf("XIntData", str(int(value)), make)
    if keyword == "double":
        return _leaf("XDoubleData", repr(float(value)), make)
    if keyword in ("string", "ref", "token"):
        suffix = cpp_face.PRIMITIVE_TYPES[keyword].suffix
        return _leaf(f"X{suffix}Data", f"std::string({cpp_string(value)})", make)
    if keyword == "text" and value == "":
        return _leaf("XTextData", "zavra::Text()", make)
    if keyword == "transform2d":
        return _leaf("XTransform2DData", "zavra::Transform2D({x!r}, {y!r}, {scale!r}, {angle!r})".format(
            **{k: float(value[k]) for k in ("x", "y", "scale", "angle")}), make)
    raise ValueError(f"{where}: no default data for type {t!r} with default {value!r}")


def _argument_value(field, where):
    """The C++ expression of a new generic value holding a mandatory
    field's argument (named after the field)."""
    t = field.type
    if t.container is None and t.category == "enum":
        return _leaf("XEnumData", f"{cpp_string(t.element)}, {field.name}.ToString()")
    if t.container is None and t.element in ("string", "ref", "token"):
        suffix = cpp_face.PRIMITIVE_TYPES[t.element].suffix
        return _leaf(f"X{suffix}Data", field.name)
    raise ValueError(f"{where}: a mandatory field of type {t!r} is not a factory argument here")


def _argument_type(field):
    t = field.type
    return t.element if t.category == "enum" else cpp_face.PRIMITIVE_TYPES[t.element].cpp


def default_factory(schema, kind, type_name):
    """The declaration and the definitions of a named kind's default-data
    factory (a new constructor value of type_name) and, when the kind has
    phantom defaults, of its filler AddMissing<Kind>Fields."""
    name = kind.name
    fields = schema.resolved_fields(name)
    factory = schema.default_factory_name(name)
    mandatory = [f for f in fields if f.mandatory]
    params = ", ".join(f"const {_argument_type(f)}& {f.name}" for f in mandatory)
    phantom = [f for f in fields if not f.mandatory and f.default_in == "phantom"]
    filler = f"AddMissing{name}Fields"
    body = ["{\n", "    auto present = zdom2::make_shared<XFieldsData>();\n"]
    for f in fields:
        where = f"{name}.{f.name}"
        if f.mandatory:
            body.append(f"    present->Set({cpp_string(f.name)}, {_argument_value(f, where)});\n")
        elif f.default_in == "present":
            body.append(f"    present->Set({cpp_string(f.name)}, {_default_value(f, where)});\n")
    body.append("    auto phantom = zdom2::make_shared<XFieldsData>();\n")
    if phantom:
        body.append(f"    {filler}(phantom, {{}});\n")
    body.append(f"    return zdom2::make_shared<{name}Data>(\n"
                f"        zdom2::make_shared<XConstructorData>({cpp_string(type_name)}, "
                f"{cpp_string(kind.constructor)}, present, phantom),\n"
                "        NoOpChangeHook);\n}\n")
    declaration = (f"// A new \"{kind.constructor}\" holding the defaults of its kind"
                   + (f" (phantom: {', '.join(f.name for f in phantom)})" if phantom else "") + ".\n"
                   f"shared_ptr<{name}Data> {factory}({params});\n")
    definition = f"\nshared_ptr<{name}Data> {factory}({params})\n" + "".join(body)
    if phantom:
        declaration += (f"\n// Stores the default of each of {', '.join(f.name for f in phantom)} that present\n"
                        "// does not name (exact comparison) in phantom, replacing what it held there.\n"
                        f"void {filler}(shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present);\n")
        lines = "".join(f"    if (present.count({cpp_string(f.name)}) == 0)\n"
                        f"        phantom->Set({cpp_string(f.name)}, {_default_value(f, name + '.' + f.name)});\n"
                        for f in phantom)
        definition += (f"\nvoid {filler}(shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present)\n"
                       "{\n" + lines + "}\n")
    return declaration, definition
