#pragma once

// Copies of typed document values into new immutable data, with the object
// ids they hold passed through an id table (zdom2/document/IdRemap.h): the
// means by which a document, or some of its canvas objects, is duplicated
// under fresh ids. Without a table (a null pointer) the copy is a plain
// snapshot that keeps every id. The source, live or data, is read only
// through its interface and never changed; the copy shares nothing with it
// and belongs to the caller alone.
//
// One free function per document type, Copy<Type>WithNewIds(source, table),
// generated from the schema into zdom2/copy/CopyTypes.h (included below):
// CopyZavraWithNewIds for the root, CopyZObjectWithNewIds for any canvas
// object, Copy<Kind>WithNewIds per kind, Copy<Sum>WithNewIds per sum type,
// Copy<Container>WithNewIds per array and optional value. Each copy:
// 1. maps the value's mandatory fields (an object's id, a step's target)
//    and makes the type's default data with them;
// 2. sets every typed field in ascending byte order of the names: ids and
//    references that the schema marks are mapped (children, targets,
//    connector ends, smart-structure ids, id selectors), records, sum-type
//    values and containers copied by their own copies, everything else
//    carried unchanged;
// 3. carries the extension fields that the typed steps did not set, each
//    copied deeply (CopyRules.h), so a later-added field the source holds
//    is present in the copy and one it only reads from its defaults stays a
//    default. References inside extension fields keep their ids, except in
//    the later-added schema fields that hold object ids (a container's
//    cover object and manual covers, a chain's links, a container's smart
//    structure), which are mapped like the typed fields so that a copy
//    under new ids does not point at objects of the source.
//
// On the thread that uses the document model; no state between calls.
// Failures are std::runtime_error and end the whole copy, releasing what
// was built: "Invalid ID found: <id>" and "Invalid ID found in selector:
// #<id>" for an id the table lacks, "Invalid <Sum> type tag" for a value of
// a kind the copies do not know (the generic kind of every sum type), and
// "Unknown XTypeTag" from the deep copy of extension values.

#include "zdom2/copy/CopyTypes.h"
#include "zdom2/document/IdRemap.h"
