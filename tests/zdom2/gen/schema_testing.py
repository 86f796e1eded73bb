"""Shared by the schema tests: finds the schema and its model.

CTest sets PYTHONPATH to the generator folder and ZDOM2_SCHEMA to the schema;
run by hand, both are found from this file's place in the tree.
"""

import os
import sys

_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
_GENERATOR = os.path.join(_ROOT, "zdom2", "gen")
if _GENERATOR not in sys.path:
    sys.path.insert(0, _GENERATOR)

import schema_model  # noqa: E402

SCHEMA_PATH = os.environ.get("ZDOM2_SCHEMA") or os.path.join(_ROOT, "zdom2", "schema", "schema.json")

_loaded = None


def schema():
    """The project's schema, loaded and checked once per test run."""
    global _loaded
    if _loaded is None:
        _loaded = schema_model.load(SCHEMA_PATH)
    return _loaded


def canvas_kinds(loaded):
    """Class names of the canvas-object kinds, so that tests of the other
    types can leave the canvas objects' container users to their own test."""
    if "ZObject" not in loaded.sum_names:
        return set()
    return {kind.name for kind in loaded.kinds("ZObject")}


def container_users_of(loaded, keep):
    """{container class: {(owner, field)}} over the owners that keep(owner)
    accepts, leaving out the containers none of them uses."""
    found = {}
    for name, users in loaded.container_users().items():
        kept = {user for user in users if keep(user[0])}
        if kept:
            found[name] = kept
    return found
