/*
 * Text() builds one XML string from the leaves up: small helpers return finished markup for a
 * value, the record methods join those pieces into an element, and Text() strings the root
 * properties together. Elements whose names begin with "x" carry the generic form of a value and
 * the others the typed form, so one kind of data can appear both ways in a document. The choices
 * all come from one random engine, which makes the text depend on the seed and on the exact
 * sequence of draws. Raw text is escaped once, in Value or at the few places that write attributes
 * themselves, and what comes back from a helper is markup that is joined as it stands.
 */
#pragma once

// Seeded random document texts for the writer's round trips, written from
// the format's own description (element forms, property names and value
// texts), never from the writer: every canvas kind (each at least once),
// every sum type in its typed and generic forms, rich text, enumerations in
// their named and xEnum forms, and extension fields holding generic values
// of every kind. Numbers are written with the C library ("%.17g"), so the
// text reads back to exactly the values drawn. Object ids are unique and a
// container names only later objects as children, so the object graph has
// no loop. Typed numbers are never -0, which the writer leaves out where
// the default is 0 (it equals 0) and so reads back as +0.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zdom2::xmltest {

// Each call of Text() goes on from where the engine stopped, so a second call on the same object
// gives a different document. A draw added, removed or moved changes what follows it for a given
// seed. The standard leaves the algorithms of std::uniform_int_distribution and std::shuffle to
// the library, so a seed names a text only for one build.
class RandomDocument {
public:
    // moreObjects: objects beside the random few of every kind.
    explicit RandomDocument(uint32_t seed, int moreObjects = 0) : random_(seed), moreObjects_(moreObjects) {}

    // A whole document: "<zavra>" with a random choice of root properties.
    std::string Text()
    {
        // The xFields element goes first, as it does in the typed records below, and the named
        // properties follow it.
        std::string root;
        if (Chance(2))
            root += XFieldsOf({Field("zavraType", Chance(2) ? "<xEnum type=\"ZavraType\" value=\"converted-from-core\"/>"
                                                             : "<xEnum type=\"ZavraType\" value=\"kolvo\"/>"),
                               Field("extRoot", Generic(2))});
        if (Chance(2))
            root += Prop("aspectRatio", Enum("aspectRatio", {"16:9", "4:3", "custom", "off"}, "21:9"));
        if (Chance(3) > 0)
            root += Prop("background", Background());
        if (Chance(2))
            root += Prop("backgroundSound", Sound());
        if (Chance(3) > 0)
            root += Prop("documentStyle", DocumentStyle());
        if (Chance(2))
            root += Prop("logo", Logo());
        if (Chance(3) > 0)
            root += Prop("overview", Overview());
        // The path and zObjects are written without a coin, while the other root properties may be
        // missing.
        root += Prop("path", Path());
        if (Chance(2))
            root += Prop("templateInfo", "<templateInfo>" + Prop("baseId", Str(String())) +
                                             Prop("themeId", Str(String())) + "</templateInfo>");
        root += Prop("zObjects", Objects());
        return "<zavra>" + root + "</zavra>";
    }

private:
    // 0 .. n-1; Chance(2) is a coin.
    int Chance(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Works on one byte at a time, so an ampersand put in by a replacement is not escaped again.
    // Bytes of multi-byte UTF-8 characters are never equal to these ASCII characters and pass
    // through whole. The apostrophe can stay because the attributes here stand in double quotes.
    static std::string Escape(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
            }
        }
        return out;
    }

    // Takes raw text and escapes it here; a caller that escaped first would turn "<" into
    // "&amp;lt;". The element name is written as given and must be a valid XML name.
    static std::string Value(const std::string& element, const std::string& value)
    {
        return "<" + element + " value=\"" + Escape(value) + "\"/>";
    }
    static std::string Str(const std::string& v) { return Value("string", v); }
    // The value is finished markup, not text: it is inserted unescaped, as in Field.
    static std::string Prop(const std::string& name, const std::string& value)
    {
        return "<" + name + ">" + value + "</" + name + ">";
    }
    static std::string Field(const std::string& name, const std::string& value)
    {
        return "<xField name=\"" + name + "\">" + value + "</xField>";
    }
    // Wraps finished xField elements for a typed record. Inside an xConstructor or xRecord the
    // fields stand directly, without this wrapper; see XFieldsBody.
    static std::string XFieldsOf(const std::vector<std::string>& fields)
    {
        std::string s;
        for (const std::string& f : fields)
            s += f;
        return "<xFields>" + s + "</xFields>";
    }

    std::string String()
    {
        // Characters that need escaping, UTF-8 sequences of two, three and four bytes, and the
        // CDATA end mark. Whole pieces are picked, so a sequence is never cut and the text stays
        // valid UTF-8.
        static const char* const pieces[] = {"a", "Z", "7", " ", "<", ">", "&", "\"", "'", "\xC3\xA9",
                                             "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "]]>", "id", "-"};
        // Zero to five pieces, so the empty string comes up too, as do strings that begin or end
        // with a space.
        std::string s;
        for (int n = Chance(6); n > 0; --n)
            s += pieces[Chance(static_cast<int>(std::size(pieces)))];
        return s;
    }

    // "t0" to "t999". Object ids begin with "o", so a reference made from a token names no object
    // of the document; the children lists from LaterRefs are the references that do.
    std::string Token() { return "t" + std::to_string(Chance(1000)); }

    // 17 significant digits are enough to tell any two doubles apart: 0.1 becomes
    // "0.10000000000000001" and 1e20 becomes "1e+20". NaN and infinity would print as words, so
    // callers must pass finite values.
    static std::string Number(double value)
    {
        // The longest result, such as "-2.2250738585072014e-308", has 24 characters, so 40 leaves
        // room.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
    }

    double Double()
    {
        // One time in six a special value, one in six a whole number, and otherwise a random bit
        // pattern.
        switch (Chance(6)) {
        case 0: {
            // Not -0: a typed property equal to its default 0 is left out and
            // reads back as +0 (generic values keep it, see Generic).
            static const double specials[] = {0.0, 1.0, 0.1, 1e20, 1e16, 1.0000000000000001e-05, -2.5,
                                              1000.0, 0.002, 30.0, 5e-324, 1.7976931348623157e308};
            return specials[Chance(static_cast<int>(std::size(specials)))];
        }
        // The draw is an int, which has no negative zero, so a 0 becomes +0.
        case 1:
            return std::uniform_int_distribution<int>(-1000, 1000)(random_);
        default: {
            // Any finite bit pattern.
            for (;;) {
                // A default-constructed distribution runs from 0 to the type's maximum, which for
                // uint64_t covers all 64 bits: sign, exponent and mantissa.
                const uint64_t bits = std::uniform_int_distribution<uint64_t>()(random_);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                // Infinity minus itself and NaN minus itself are both NaN, which is not equal to
                // 0, so both are drawn again. They share the exponent with all 11 bits set, one of
                // 2048, so the loop seldom repeats.
                if (value - value == 0.0)
                    return value;
            }
        }
        }
    }

    std::string Dbl() { return Value("double", Number(Double())); }
    std::string Bool() { return Value("bool", Chance(2) ? "true" : "false"); }
    // The default range of the distribution is 0 to 2147483647, so negative values do not occur
    // here.
    std::string Int() { return Value("int", std::to_string(std::uniform_int_distribution<int32_t>()(random_))); }

    std::string ColorText()
    {
        // Room for "#", six hex digits and the terminating zero; %02x pads, so 10 gives "0a" and
        // the length stays fixed.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", Chance(256), Chance(256), Chance(256));
        return buffer;
    }

    // Begins with a space so that it can follow an element name directly. The typed transform2D
    // and the generic xTransform2D take the same attributes, and so do the two rectangle forms
    // with RectangleAttributes.
    std::string TransformAttributes()
    {
        return " x=\"" + Number(Double()) + "\" y=\"" + Number(Double()) + "\" scale=\"" + Number(Double()) +
               "\" rotation=\"" + Number(Double()) + "\"";
    }
    std::string RectangleAttributes()
    {
        return " x=\"" + Number(Double()) + "\" y=\"" + Number(Double()) + "\" w=\"" + Number(Double()) +
               "\" h=\"" + Number(Double()) + "\"";
    }
    // Both coordinates share one value attribute with a single space between them, for the typed
    // point and the generic xPoint alike.
    std::string PointText() { return Number(Double()) + " " + Number(Double()); }
    // Covers the star, a class with or without a star, a kind with a class, a bare name and an id,
    // for example "*.t12", ".t12", "zCircle.t5", "zText" and "#t7".
    std::string SelectorText()
    {
        switch (Chance(5)) {
        case 0: return "*";
        case 1: return (Chance(2) ? "*." : ".") + Token();
        case 2: return "zCircle." + Token();
        case 3: return Chance(2) ? "background" : "zText";
        default: return "#" + Token();
        }
    }

    // Named form, or xEnum for a text the enumeration does not know.
    std::string Enum(const std::string& element, const std::vector<std::string>& names, const std::string& unknown)
    {
        // One time in four the unknown text, so it must not be one of the names. The element name
        // doubles as the xEnum type.
        if (Chance(4) == 0)
            return "<xEnum type=\"" + element + "\" value=\"" + unknown + "\"/>";
        return Value(element, names[Chance(static_cast<int>(names.size()))]);
    }

    // Gives 0 to maxItems items. The item function is called anew for each, so the items are drawn
    // separately rather than copied.
    template <typename Item>
    std::string ArrayOf(int maxItems, Item item)
    {
        std::string s = "<array>";
        for (int n = Chance(maxItems + 1); n > 0; --n)
            s += item();
        return s + "</array>";
    }

    // Writes an explicit "no value" one time in three. Inside Maybe this gives three cases: the
    // property is missing (1/2), present as nothing (1/6) or present with a value (1/3).
    template <typename Item>
    std::string MaybeOf(Item item)
    {
        return Chance(3) == 0 ? "<nothing/>" : item();
    }

    // --- rich text
    std::string Span()
    {
        std::string attributes;
        // A span's color is a decimal number from 0 to 16777215, not the "#rrggbb" text that
        // ColorText writes.
        if (Chance(2))
            attributes += " color=\"" + std::to_string(Chance(1 << 24)) + "\"";
        if (Chance(2))
            attributes += " font=\"" + Escape(Chance(2) ? "Lato" : String()) + "\"";
        if (Chance(2)) {
            // These are floats, widened to double before printing, so the text holds the float's
            // exact neighbourhood: 0.1f is written as 0.10000000149011612, not as 0.1.
            static const float sizes[] = {24.0f, 12.5f, 0.1f, 7.25f, 1e-3f};
            attributes += " size=\"" + Number(sizes[Chance(static_cast<int>(std::size(sizes)))]) + "\"";
        }
        if (Chance(2))
            attributes += std::string(" weight=\"") + (Chance(2) ? "bold" : "normal") + "\"";
        if (Chance(2))
            attributes += std::string(" style=\"") + (Chance(2) ? "italic" : "normal") + "\"";
        if (Chance(2))
            attributes += std::string(" underline=\"") + (Chance(2) ? "true" : "false") + "\"";
        // Two sections, so that "]]>" can stand in the characters.
        static const char* const texts[] = {"Hello", " ", "x]]", "\xF0\x9F\x98\x80", "a&b<c", "\xE6\x97\xA5"};
        // CDATA needs no escaping, so "a&b<c" goes in raw, but none of the texts may contain "]]>"
        // itself. "x]]" is allowed: in "x]]]]>" the section ends at the last two brackets, which
        // leaves "x]]".
        std::string body = "<![CDATA[" + std::string(texts[Chance(static_cast<int>(std::size(texts)))]) + "]]>";
        // The second section starts with ">", so after a first text "x]]" the joined characters
        // read "x]]>", which a single section cannot hold.
        if (Chance(2))
            body += "<![CDATA[>" + std::string(texts[Chance(static_cast<int>(std::size(texts)))]) + "]]>";
        return "<span" + attributes + ">" + body + "</span>";
    }

    // The typed "text" and the generic "xText" have the same inside, so one method writes both
    // under the given element name. Up to three paragraphs hold up to three spans each; empty ones
    // are wanted as well.
    std::string RichText(const std::string& element)
    {
        static const char* const aligns[] = {"", " align=\"left\"", " align=\"center\"", " align=\"right\"",
                                             " align=\"justify\""};
        std::string paragraphs;
        for (int n = Chance(4); n > 0; --n) {
            std::string attributes = aligns[Chance(5)];
            if (Chance(2))
                attributes += Chance(2) ? " listType=\"bullet\"" : " listType=\"none\"";
            // Gives -1 to 3, so a negative indent occurs too.
            if (Chance(2))
                attributes += " indent=\"" + std::to_string(Chance(5) - 1) + "\"";
            std::string spans;
            for (int s = Chance(4); s > 0; --s)
                spans += Span();
            paragraphs += "<p" + attributes + ">" + spans + "</p>";
        }
        // The fixed "-1" is drawn one time in three, since Double() would hardly ever give it.
        const std::string width = Chance(3) == 0 ? "-1" : Number(Double());
        return "<" + element + "><width>" + width + "</width>" + paragraphs + "</" + element + ">";
    }

    // --- generic values of every kind
    std::string Generic(int depth)
    {
        // The recursion ends here. Cases 0 to 11 are plain values, and 12 to 16 need depth above
        // 0. Those that nest pass depth - 1, so Generic(2) holds at most two levels of nesting
        // around a plain value. A new plain kind must go below 12, with both counts raised.
        const int kinds = depth > 0 ? 17 : 12;
        switch (Chance(kinds)) {
        case 0: return Value("xRef", Token());
        case 1: return Value("xBool", Chance(2) ? "true" : "false");
        case 2: return Value("xColor", ColorText());
        // Negative zero is drawn on purpose one time in four, because a generic value is written
        // whatever it equals and so keeps its sign.
        case 3: return Value("xDouble", Number(Chance(4) == 0 ? -0.0 : Double()));
        case 4: return Value("xInt", std::to_string(std::uniform_int_distribution<int32_t>()(random_)));
        case 5: return "<xRectangle" + RectangleAttributes() + "/>";
        case 6: return Value("xString", String());
        case 7: return Value("xToken", Token());
        case 8: return "<xTransform2D" + TransformAttributes() + "/>";
        case 9: return Value("xSimpleSelector", SelectorText());
        case 10: return Value("xPoint", PointText());
        case 11: return "<xEnum type=\"Mood\" value=\"" + Escape(String()) + "\"/>";
        case 12: return RichText("xText");
        case 13: return "<xRecord type=\"memo\">" + GenericFields(depth - 1) + "</xRecord>";
        case 14: return "<xConstructor type=\"gadget\" name=\"g" + std::to_string(Chance(3)) + "\">" +
                        GenericFields(depth - 1) + "</xConstructor>";
        case 15: {
            std::string items;
            for (int n = Chance(4); n > 0; --n)
                items += Generic(depth - 1);
            return "<xArray>" + items + "</xArray>";
        }
        // Case 16, reached when depth is above 0: one time in three xNothing, else xJust around a
        // further value.
        default: return Chance(3) == 0 ? "<xNothing/>" : "<xJust>" + Generic(depth - 1) + "</xJust>";
        }
    }

    // Fields named apart from every schema field, so any value may stand.
    std::string GenericFields(int depth)
    {
        std::string fields;
        // Up to two fields named "ext0" to "ext19". The depth goes on unchanged, so a nesting
        // caller has to lower it itself, as Generic does.
        for (int n = Chance(3); n > 0; --n)
            fields += Field("ext" + std::to_string(Chance(20)), Generic(depth));
        return fields;
    }

    // An optional "xFields" of extension fields plus the given phantom ones.
    std::string Extensions(std::vector<std::string> phantom = {})
    {
        // The list is a copy, so the added field does not reach the caller's vector.
        if (Chance(3) == 0)
            phantom.push_back(Field("ext" + std::string(Chance(2) ? "A" : "z"), Generic(2)));
        // With fields at hand, the whole element is still left out one time in four. Phantom
        // fields given by a caller are therefore likely but not certain to appear. With none
        // given, an xFields element comes out in 1/3 * 3/4 = 1/4 of the calls.
        if (phantom.empty() || Chance(4) == 0)
            return "";
        return XFieldsOf(phantom);
    }

    // Adds <name>value</name> to out half of the time.
    template <typename Make>
    void Maybe(std::string& out, const std::string& name, Make make)
    {
        // make runs only when the property is written, so a skipped property costs one draw and no
        // more.
        if (Chance(2))
            out += Prop(name, make());
    }

    // For properties that may hold nothing; Str(String()) can also be the empty string, which is a
    // different value from nothing.
    std::string MaybeString() { return MaybeOf([this] { return Str(String()); }); }
    std::string Tokens() { return ArrayOf(3, [this] { return Value("token", Token()); }); }
    std::string Transform() { return "<transform2D" + TransformAttributes() + "/>"; }

    // Shared by sounds, logos, background layers, and the image-like and video objects, so a
    // change here reaches all of them.
    void MediaAsset(std::string& out)
    {
        Maybe(out, "assetSourceFilename", [this] { return MaybeString(); });
        Maybe(out, "offlineAssetId", [this] { return MaybeString(); });
        Maybe(out, "onlineAssetId", [this] { return MaybeString(); });
        Maybe(out, "onlineAssetUrl", [this] { return MaybeString(); });
    }

    void Image(std::string& out)
    {
        Maybe(out, "height", [this] { return Dbl(); });
        Maybe(out, "width", [this] { return Dbl(); });
        Maybe(out, "imageScaleX", [this] { return Dbl(); });
        Maybe(out, "imageScaleY", [this] { return Dbl(); });
        Maybe(out, "isFlipped", [this] { return Bool(); });
        // The inner lambda is the value and MaybeOf decides between it and nothing, so the mask
        // can be missing, nothing or a rectangle.
        Maybe(out, "mask", [this] { return MaybeOf([this] { return "<rectangle" + RectangleAttributes() + "/>"; }); });
    }

    // --- document records
    std::string Sound()
    {
        std::string s = Extensions();
        MediaAsset(s);
        Maybe(s, "audioType", [this] { return MaybeString(); });
        Maybe(s, "mediaLength", [this] { return Int(); });
        return "<sound>" + s + "</sound>";
    }

    std::string Logo()
    {
        std::string s = Extensions();
        MediaAsset(s);
        Maybe(s, "styleClasses", [this] { return Tokens(); });
        return "<logo>" + s + "</logo>";
    }

    std::string BackgroundLayer()
    {
        // 0 gives a typed image layer, 1 a typed SWF layer, which has the same properties plus two
        // bounds, and 2 a generic constructor.
        const int kind = Chance(3);
        if (kind == 2)
            return "<xConstructor type=\"backgroundLayer\" name=\"gradientLayer\">" + GenericFields(1) + "</xConstructor>";
        std::string s = Extensions();
        MediaAsset(s);
        Image(s);
        Maybe(s, "localToWorld", [this] { return Transform(); });
        Maybe(s, "depth", [this] { return Dbl(); });
        Maybe(s, "fadeScale", [this] { return Dbl(); });
        if (kind == 1) {
            Maybe(s, "swfBoundsLeft", [this] { return MaybeOf([this] { return Dbl(); }); });
            Maybe(s, "swfBoundsTop", [this] { return MaybeOf([this] { return Dbl(); }); });
            return "<backgroundSwfGraphics>" + s + "</backgroundSwfGraphics>";
        }
        return "<backgroundImage>" + s + "</backgroundImage>";
    }

    std::string Background()
    {
        std::string s = Extensions();
        // The property name and the element name of its value differ: layerType holds a
        // backgroundLayerType element.
        Maybe(s, "layerType", [this] {
            return Enum("backgroundLayerType", {"all-layers-full-alpha", "fade-between-transparent-layers", "opaque"},
                        "dissolve");
        });
        Maybe(s, "layers", [this] { return ArrayOf(3, [this] { return BackgroundLayer(); }); });
        Maybe(s, "styleClasses", [this] { return Tokens(); });
        return "<background>" + s + "</background>";
    }

    // The typed list of references, up to three; XRefs is the generic counterpart, with xRef items
    // in an xArray, for use inside xField elements.
    std::string Refs() { return ArrayOf(3, [this] { return Value("ref", Token()); }); }
    std::string XRefs()
    {
        std::string items;
        for (int n = Chance(3); n > 0; --n)
            items += Value("xRef", Token());
        return "<xArray>" + items + "</xArray>";
    }

    std::string SmartStructure()
    {
        // One typed and two generic forms. All three state an id: as a string property in the
        // typed form, and as an xString field in the generic ones.
        switch (Chance(3)) {
        case 0: {
            std::string s = Extensions();
            Maybe(s, "children", [this] { return Refs(); });
            return "<linearSmartStructure>" + s + Prop("id", Str(Token())) + "</linearSmartStructure>";
        }
        case 1:
            return "<xConstructor type=\"smartStructure\" name=\"chainSmartStructure\">" +
                   Field("chainLinks", XRefs()) + Field("id", Value("xString", Token())) + "</xConstructor>";
        default:
            return "<xConstructor type=\"smartStructure\" name=\"ring\">" + Field("id", Value("xString", Token())) +
                   GenericFields(1) + "</xConstructor>";
        }
    }

    std::string Overview()
    {
        std::vector<std::string> phantom;
        if (Chance(2))
            phantom.push_back(Field("usesChapters", Value("xBool", Chance(2) ? "true" : "false")));
        // usesChapters goes in as a phantom field inside xFields, not as a property, and
        // Extensions may still drop it.
        std::string s = Extensions(phantom);
        Maybe(s, "minimumScale", [this] { return MaybeOf([this] { return Transform(); }); });
        Maybe(s, "smartStructure", [this] { return MaybeOf([this] { return SmartStructure(); }); });
        Maybe(s, "styleClasses", [this] { return Tokens(); });
        Maybe(s, "usesSmartStructure", [this] { return Bool(); });
        return "<overview>" + s + "</overview>";
    }

    // A step's or action's phantom narrative, half of the time.
    std::vector<std::string> Narrative()
    {
        // An empty list means the step or action says nothing about a narrative, which differs
        // from the xNothing written below.
        if (Chance(2))
            return {};
        // The narrative is drawn before the choice between xNothing and xJust, so its draws are
        // used up even when it is not written.
        const std::string narrative =
            Chance(2) ? "<xConstructor type=\"narrative\" name=\"plainTextNarrative\">" +
                            Field("text", Value("xString", String())) + "</xConstructor>"
                      : "<xConstructor type=\"narrative\" name=\"voiceOver\">" + GenericFields(1) + "</xConstructor>";
        return {Field("narrative", Chance(3) == 0 ? "<xNothing/>" : "<xJust>" + narrative + "</xJust>")};
    }

    // The typed form carries the narrative inside xFields next to a target property. The generic
    // forms list the narrative and the target as plain fields of the constructor.
    std::string Action()
    {
        switch (Chance(5)) {
        case 0:
            return "<fadeInObject>" + Extensions(Narrative()) + Prop("target", Value("ref", Token())) +
                   "</fadeInObject>";
        // Two case labels for two names, so each name comes up about as often as the other
        // actions.
        case 1:
        case 2: {
            std::vector<std::string> fields = Narrative();
            fields.push_back(Field("target", Value("xRef", Token())));
            return std::string("<xConstructor type=\"pathAction\" name=\"") +
                   (Chance(2) ? "fadeOutObject" : "zoomToObject") + "\">" + XFieldsBody(fields) + "</xConstructor>";
        }
        case 3:
            return "<xConstructor type=\"pathAction\" name=\"zoomToOverview\">" + XFieldsBody(Narrative()) +
                   "</xConstructor>";
        default:
            return "<xConstructor type=\"pathAction\" name=\"shake\">" + GenericFields(1) + "</xConstructor>";
        }
    }

    // Joins fields without the xFields wrapper, for the inside of an xConstructor. With an empty
    // list the constructor is simply empty.
    static std::string XFieldsBody(const std::vector<std::string>& fields)
    {
        std::string s;
        for (const std::string& f : fields)
            s += f;
        return s;
    }

    std::string Step()
    {
        // 0 is a step with a target, 1 a step without one and 2 a generic constructor. The first
        // two share the extensions, actions and sound built below.
        const int kind = Chance(3);
        if (kind == 2)
            return "<xConstructor type=\"pathStep\" name=\"orbit\">" + GenericFields(1) + "</xConstructor>";
        std::string s = Extensions(Narrative());
        Maybe(s, "actions", [this] { return ArrayOf(3, [this] { return Action(); }); });
        Maybe(s, "sound", [this] { return MaybeOf([this] { return Sound(); }); });
        if (kind == 0)
            return "<flyToObject>" + s + Prop("target", Value("ref", Token())) + "</flyToObject>";
        return "<flyToOverview>" + s + "</flyToOverview>";
    }

    std::string Path() { return ArrayOf(4, [this] { return Step(); }); }

    std::string FontStyle() { return Enum("fontStyle", {"italic", "normal"}, "oblique"); }
    std::string FontWeight() { return Enum("fontWeight", {"bold", "normal"}, "heavy"); }

    std::string StyleBlock()
    {
        std::vector<std::string> phantom;
        if (Chance(3) == 0)
            phantom.push_back(Field("attachPadding", "<xJust>" + Value("xDouble", Number(Double())) + "</xJust>"));
        std::string s = Extensions(phantom);
        // The lambda does not decide whether the property appears; Maybe does. Each use calls it
        // again, so the properties get separate values.
        const auto maybeDouble = [this] { return Dbl(); };
        const auto maybeColor = [this] { return Value("color", ColorText()); };
        for (const char* name : {"alpha", "backgroundAlpha"})
            Maybe(s, name, maybeDouble);
        Maybe(s, "backgroundColor", maybeColor);
        Maybe(s, "backgroundPadding", maybeDouble);
        Maybe(s, "borderAlpha", maybeDouble);
        Maybe(s, "borderColor", maybeColor);
        Maybe(s, "borderThickness", maybeDouble);
        Maybe(s, "color", maybeColor);
        Maybe(s, "displayBackground", [this] { return Bool(); });
        Maybe(s, "fillType", [this] { return Enum("fillType", {"linear", "radial", "solid"}, "conic"); });
        Maybe(s, "fontClass", [this] { return Str(String()); });
        Maybe(s, "gradEndAlpha", maybeDouble);
        Maybe(s, "gradEndColor", maybeColor);
        Maybe(s, "gradStartAlpha", maybeDouble);
        Maybe(s, "gradStartColor", maybeColor);
        for (const char* name : {"padding", "radius", "thickness"})
            Maybe(s, name, maybeDouble);
        return "<styleBlock>" + s + "</styleBlock>";
    }

    std::string DocumentStyle()
    {
        std::string s = Extensions();
        Maybe(s, "fontClasses", [this] {
            return ArrayOf(2, [this] {
                // A fontClass states its name each time and may lack the rest. For fontFamily
                // below it is the other way round: fontFaces is always there and the name may be
                // missing.
                std::string c = Extensions();
                Maybe(c, "fontFamily", [this] { return Str(Chance(2) ? "default" : String()); });
                Maybe(c, "fontStyle", [this] { return FontStyle(); });
                Maybe(c, "fontWeight", [this] { return FontWeight(); });
                return "<fontClass>" + c + Prop("name", Str(String())) + "</fontClass>";
            });
        });
        Maybe(s, "fontFamilies", [this] {
            return ArrayOf(2, [this] {
                // The faces are built before their family, so their draws come ahead of the
                // family's own extensions and name.
                const std::string faces = ArrayOf(2, [this] {
                    std::string f = Extensions() + Prop("fontSrc", Str(String()));
                    Maybe(f, "fontStyle", [this] { return FontStyle(); });
                    Maybe(f, "fontWeight", [this] { return FontWeight(); });
                    return "<fontFace>" + f + "</fontFace>";
                });
                std::string family = Extensions() + Prop("fontFaces", faces);
                Maybe(family, "name", [this] { return Str(Chance(2) ? "default" : String()); });
                return "<fontFamily>" + family + "</fontFamily>";
            });
        });
        Maybe(s, "styleDeclarations", [this] {
            return ArrayOf(3, [this] {
                return "<styleDeclaration>" + Extensions() + Prop("styleBlock", StyleBlock()) +
                       Prop("styleSelector", Value("simpleSelector", SelectorText())) + "</styleDeclaration>";
            });
        });
        return "<documentStyle>" + s + "</documentStyle>";
    }

    // --- canvas objects
    std::string ConnectorEnd()
    {
        // Used under Maybe, so a connector's end can be missing, nothing or a connectorEnd with a
        // token as its target.
        return MaybeOf([this] {
            return "<connectorEnd>" + Extensions() + Prop("target", Value("ref", Token())) + "</connectorEnd>";
        });
    }

    // Ids of the objects after index, for children lists without loops.
    std::string LaterRefs(size_t index, size_t count)
    {
        std::string items;
        // With index 2 of count 5, Chance(2) adds 0 or 1 and the result is "o3" or "o4". The last
        // object has nothing after it; the loop condition stops it before Chance(0), whose empty
        // range the distribution does not allow. An object may be named twice, in one list or by
        // several containers.
        for (int n = Chance(3); n > 0 && index + 1 < count; --n)
            items += Value("ref", "o" + std::to_string(index + 1 + Chance(static_cast<int>(count - index - 1))));
        return "<array>" + items + "</array>";
    }

    // The result passes through Extensions in Object, which adds to it or drops it as a whole.
    std::vector<std::string> ContainerPhantoms()
    {
        std::vector<std::string> fields;
        if (Chance(2))
            fields.push_back(Field("isChapter", Value("xBool", Chance(2) ? "true" : "false")));
        if (Chance(3) == 0)
            fields.push_back(Field("isPage", Value("xBool", "true")));
        if (Chance(3) == 0)
            // Under the model's enumeration name, as a session's live view
            // reports a phantom enumeration field.
            fields.push_back(Field("coverType", "<xEnum type=\"CoverType\" value=\"manual\"/>"));
        if (Chance(3) == 0)
            fields.push_back(Field("manualCovers", XRefs()));
        return fields;
    }

    // The fields every kind states: localToWorld and styleClasses.
    void Common(std::string& out)
    {
        Maybe(out, "localToWorld", [this] { return Transform(); });
        Maybe(out, "styleClasses", [this] { return Tokens(); });
    }

    // index is the object's place in the final order and count the number of objects. They give
    // the id "o<index>" and the range for children, so both must match the list that Objects
    // builds.
    std::string Object(const std::string& kind, size_t index, size_t count)
    {
        const std::string id = "o" + std::to_string(index);
        // These three kinds are written as generic constructors and return early, so the code
        // below never sees them. The id is an xString field here, not a property.
        if (kind == "zZoomArea" || kind == "zShape" || kind == "zBlob") {
            std::string fields = Field("id", Value("xString", id));
            if (Chance(2))
                fields += Field("width", Value("xDouble", Number(Double())));
            if (Chance(2))
                fields += Field("localToWorld", "<xTransform2D" + TransformAttributes() + "/>");
            // A shape states its shapeType each time, unlike width and localToWorld.
            if (kind == "zShape")
                fields += Field("shapeType", std::string("<xEnum type=\"shapeType\" value=\"") +
                                                 (Chance(2) ? "oval" : "hexagon") + "\"/>");
            if (kind == "zBlob")
                fields += GenericFields(2);
            return "<xConstructor type=\"zObject\" name=\"" + kind + "\">" + fields + "</xConstructor>";
        }
        // The test for "Frame" takes in the bracket, circle, invisible and rectangle frames, and
        // would also take a new kind with that word in its name.
        const bool container = kind == "zGroup" || kind == "zCircle" || kind.find("Frame") != std::string::npos ||
                                kind == "zSquare" || kind == "zTriangle";
        const bool connector = kind == "zLine" || kind == "zArrow";
        std::vector<std::string> phantom;
        if (container)
            phantom = ContainerPhantoms();
        if (connector && Chance(2))
            phantom.push_back(Field(Chance(2) ? "isHidden" : "degenerateInvisible", Value("xBool", "true")));
        std::string s = Extensions(phantom) + Prop("id", Str(id));
        Common(s);
        // Containers share children and enabledZoomReveal. A circle then has a radius, a group has
        // no size, and the others have height and width.
        if (container) {
            Maybe(s, "children", [&] { return LaterRefs(index, count); });
            Maybe(s, "enabledZoomReveal", [this] { return Bool(); });
            if (kind == "zCircle")
                Maybe(s, "radius", [this] { return Dbl(); });
            else if (kind != "zGroup") {
                Maybe(s, "height", [this] { return Dbl(); });
                Maybe(s, "width", [this] { return Dbl(); });
            }
        } else if (kind == "zImage" || kind == "zSwfGraphics" || kind == "zPdf") {
            MediaAsset(s);
            Image(s);
            Maybe(s, "isPlaceholder", [this] { return Bool(); });
            if (kind == "zSwfGraphics") {
                Maybe(s, "swfBoundsLeft", [this] { return MaybeOf([this] { return Dbl(); }); });
                Maybe(s, "swfBoundsTop", [this] { return MaybeOf([this] { return Dbl(); }); });
            }
            if (kind == "zPdf") {
                Maybe(s, "pageNumber", [this] { return Int(); });
                Maybe(s, "pdfBoundsLeft", [this] { return Dbl(); });
                Maybe(s, "pdfBoundsTop", [this] { return Dbl(); });
                Maybe(s, "transparent", [this] { return Bool(); });
            }
        } else if (kind == "zPlaceholder") {
            Maybe(s, "height", [this] { return Dbl(); });
            Maybe(s, "width", [this] { return Dbl(); });
        } else if (connector) {
            Maybe(s, "arcHeight", [this] { return Dbl(); });
            Maybe(s, "connectorHead", [this] { return ConnectorEnd(); });
            Maybe(s, "connectorTail", [this] { return ConnectorEnd(); });
            Maybe(s, "startEndDistance", [this] { return Dbl(); });
        } else if (kind == "zText") {
            Maybe(s, "isPlaceholder", [this] { return Bool(); });
            Maybe(s, "text", [this] { return RichText("text"); });
        } else if (kind == "zVideo") {
            MediaAsset(s);
            // videoType is written each time, while the media properties before it are optional.
            s += Prop("videoType", Str(Chance(2) ? "youtube" : String()));
        } else { // zMarker, zPencil
            // This last branch takes each kind that no test above matched, so a new kind gets
            // points unless it is given a branch of its own.
            Maybe(s, "points", [this] { return ArrayOf(4, [this] { return Value("point", PointText()); }); });
        }
        return "<" + kind + ">" + s + "</" + kind + ">";
    }

    std::string Objects()
    {
        static const char* const kinds[] = {
            "zGroup", "zBracketFrame", "zCircle", "zCircleFrame", "zInvisibleFrame", "zZoomArea", "zShape",
            "zRectangleFrame", "zSquare", "zTriangle", "zSwfGraphics", "zPdf", "zImage", "zPlaceholder",
            "zLine", "zArrow", "zText", "zVideo", "zMarker", "zPencil", "zBlob"};
        std::vector<std::string> order(std::begin(kinds), std::end(kinds));
        // The 21 kinds once each, then 0 to 14 random ones plus moreObjects_. With moreObjects_ at
        // 0 a document has 21 to 35 objects.
        for (int n = Chance(15) + moreObjects_; n > 0; --n)
            order.push_back(kinds[Chance(static_cast<int>(std::size(kinds)))]);
        // Shuffled before ids are given, since ids follow the position. Otherwise zGroup would
        // always be "o0" and the kinds at the end of the table could seldom contain anything. The
        // order must not change after this, or LaterRefs could make a loop.
        std::shuffle(order.begin(), order.end(), random_);
        std::string items;
        for (size_t i = 0; i < order.size(); ++i)
            items += Object(order[i], i, order.size());
        return "<array>" + items + "</array>";
    }

    // The engine that all draws go through; each one moves it on, which is why the methods that
    // draw are not const.
    std::mt19937 random_;
    int moreObjects_ = 0;
};

} // namespace zdom2::xmltest
