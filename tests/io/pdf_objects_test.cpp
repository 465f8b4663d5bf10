/*
 * Serialises PDF objects into a memory stream and compares the exact bytes, so blanks and line
 * breaks are part of what is fixed here. The tests climb from numbers, names and strings through
 * containers and streams to a small document. There the object list owns the objects and numbers
 * them from 1, references are written with those numbers, and the trailer's table must agree with
 * the Position of each object in the stream.
 */
#include "io/pdf_objects.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/streams.h"

namespace {

// The length comes from the stream's size, not from a terminator, so binary bytes in the output
// are compared too.
std::string TextOf(TIEPDFObject& object) {
    TMemoryStream s;
    object.WriteToStream(s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Runs the scope under a locale whose decimal separator is a comma.
class GermanLocale {
public:
    // A null locale only queries. The answer is copied at once because a later setlocale call may
    // overwrite the buffer it points to.
    GermanLocale() : fSaved(std::setlocale(LC_ALL, nullptr)) {
        // setlocale returns null and changes nothing when the locale is not installed, which
        // leaves Active() false.
        fActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Being in the destructor, this also runs when an ASSERT leaves the test early, so later tests
    // keep their locale.
    ~GermanLocale() { std::setlocale(LC_ALL, fSaved.c_str()); }
    bool Active() const { return fActive; }

private:
    std::string fSaved;
    bool fActive = false;
};

struct NumberCase {
    double value;
    const char* text;
};
// The pairs sit on both sides of the change to exponents: 123456789012345 has 15 digits and stays
// plain, 1e15 would need 16 and becomes 1E15; 0.00001 stays plain, 0.000001 becomes 1E-6. One
// third shows the limit of 15 significant digits.
constexpr NumberCase kNumbers[] = {
    {595, "595"},       {0.5, "0.5"},           {-12.25, "-12.25"},        {0, "0"},
    {1.0 / 3, "0.333333333333333"}, {123456789012345, "123456789012345"}, {1e15, "1E15"},
    {0.00001, "0.00001"}, {0.000001, "1E-6"},    {2.5e20, "2.5E20"},        {421, "421"},
};

TEST(PdfObjects, NumbersAreShortestGeneralFormWithAFullStopWhateverTheLocale) {
    GermanLocale german;
    // Without the comma locale the number checks would pass without proving anything, so its
    // absence is a failure.
    ASSERT_TRUE(german.Active()) << "the locale de_DE.UTF-8 is missing: scripts/install-deps makes it (package locales)";
    for (const NumberCase& c : kNumbers) {
        TIEPDFNumericObject n(c.value);
        EXPECT_EQ(TextOf(n), c.text) << c.value;
    }
}

TEST(PdfObjects, SimpleObjectsWriteTheirTextForms) {
    TIEPDFRefObject ref(12, 0);
    EXPECT_EQ(TextOf(ref), "12 0 R");
    TIEPDFBooleanObject yes(true), no(false);
    EXPECT_EQ(TextOf(yes), "true");
    EXPECT_EQ(TextOf(no), "false");
    // The blank (0x20) and the control character 0x7F must come out as a number sign and two
    // hexadecimal digits.
    TIEPDFNameObject name(std::string("A B\x7F#", 5));
    EXPECT_EQ(TextOf(name), "/A#20B#7F#");
    TIEPDFNameObject plain("XObject");
    EXPECT_EQ(TextOf(plain), "/XObject");
}

TEST(PdfObjects, StringsEscapeDelimitersAndControlCharacters) {
    TIEPDFStringObject s("a(b)\\c");
    EXPECT_EQ(TextOf(s), "(a\\(b\\)\\\\c)");
    // Five controls have a letter escape and double in length; 0x01 and 0xFE pass through raw.
    // With the two parentheses that makes 5 * 2 + 2 + 2 = 14 bytes.
    TIEPDFStringObject controls(std::string("\b\t\n\f\r\x01\xFE", 7));
    EXPECT_EQ(TextOf(controls), std::string("(\\b\\t\\n\\f\\r\x01\xFE)", 14));
}

TEST(PdfObjects, ContainersWriteInOrderAndOwnOnlyWhatIsNotKept) {
    TIEPDFArrayObject empty;
    EXPECT_EQ(TextOf(empty), "[]");
    TIEPDFDictionaryObject emptyDict;
    EXPECT_EQ(TextOf(emptyDict), "<< >>");

    // Declared outside the block so that it outlives both containers, which are destroyed at the
    // closing brace.
    TIEPDFNumericObject shared(7);
    {
        TIEPDFArrayObject a;
        a.Add(std::make_unique<TIEPDFNumericObject>(0));
        a.AddKept(shared);
        // A blank follows each element, the last one included.
        EXPECT_EQ(TextOf(a), "[0 7 ]");
        TIEPDFDictionaryObject d;
        d.AddObject("B", std::make_unique<TIEPDFNumericObject>(2));
        d.AddObject("B", std::make_unique<TIEPDFNumericObject>(3));  // a key added twice is written twice
        // Inserted last but at index 0, so it must be written ahead of both B entries.
        d.InsertObject(0, "A", std::make_unique<TIEPDFNameObject>("x"));
        d.AddKept("C", shared);
        EXPECT_EQ(TextOf(d), "<< /A /x\n/B 2\n/B 3\n/C 7\n>>");
    }
    EXPECT_TRUE(shared.Kept);
    EXPECT_EQ(TextOf(shared), "7");  // still alive: the containers left it alone
}

TEST(PdfObjects, StreamWritesItsRealLengthWhateverTheCallerSet) {
    const std::string data(1000, 'x');
    TIEPDFStreamObject s(data.data(), static_cast<int64_t>(data.size()));
    // Plants a wrong length, which writing must replace with the 1000 bytes really held; the line
    // break before endstream is not counted.
    s.Dictionary().Replace("Length", std::make_unique<TIEPDFNumericObject>(5));
    EXPECT_EQ(TextOf(s), "<< /Length 1000\n>>\nstream\n" + data + "\nendstream");
    TIEPDFStreamObject emptyStream;
    EXPECT_EQ(TextOf(emptyStream), "<< /Length 0\n>>\nstream\n\nendstream");
}

TEST(PdfObjects, DocumentFrameNumbersObjectsAndIndexesThemAtTheirOffsets) {
    TPdfObjectList objects;
    TIEPDFDictionaryObject* catalog = CreatePDFCatalog(objects);
    auto resources = std::make_unique<TIEPDFDictionaryObject>();
    // The list takes ownership; the returned plain pointer stays usable while the object is in the
    // list.
    TIEPDFDictionaryObject* res = AddPDFObject(objects, std::move(resources));
    std::vector<TIEPDFDictionaryObject*> pages;
    auto box = std::make_unique<TIEPDFArrayObject>();
    for (int v : {0, 0, 10, 20}) box->Add(std::make_unique<TIEPDFNumericObject>(v));
    // The 9 is written as the number of the contents object; no such object has to be in the list.
    TIEPDFDictionaryObject* page = CreatePDFPage(objects, pages, res, std::move(box), 9);
    // The page and the catalog exist before the tree does, so this call has to give them their
    // /Parent and /Pages references. Their texts are compared only afterwards.
    TIEPDFDictionaryObject* tree = CreatePDFPages(objects, pages);
    EXPECT_EQ(catalog->ObjectNumber, 1);
    EXPECT_EQ(res->ObjectNumber, 2);
    EXPECT_EQ(page->ObjectNumber, 3);
    EXPECT_EQ(tree->ObjectNumber, 4);
    EXPECT_EQ(TextOf(*page), "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 10 20 ]\n/Contents 9 0 R\n/Parent 4 0 R\n>>");
    EXPECT_EQ(TextOf(*tree), "<< /Type /Pages\n/Kids [3 0 R ]\n/Count 1\n>>");
    EXPECT_EQ(TextOf(*catalog), "<< /Type /Catalog\n/Pages 4 0 R\n>>");

    // Three objects: the subsection "0 4" and /Size 4.
    objects.pop_back();
    // Header, objects and trailer go into one empty stream in this order, since positions count
    // from its start and the trailer needs them all.
    TMemoryStream s;
    WritePDFHeader(s);
    WritePDFObjects(s, objects);
    WritePDFTrailer(s, objects, *res);
    const std::string text(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    EXPECT_EQ(text.substr(0, 15), std::string("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n", 15));
    // The first match is the table itself, because startxref comes after it.
    const size_t xref = text.find("xref\n");
    ASSERT_NE(xref, std::string::npos);
    const std::string tail = text.substr(xref);
    std::string expected = "xref\n0 4\n0000000000 65535 f \n";
    for (const auto& object : objects) {
        char line[32];
        // Each entry is exactly 20 bytes, with the offset padded to ten digits, as readers find
        // entries by multiplication.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(object->Position));
        expected += line;
        // Eight characters cover "1 0 obj" and its line break, which holds for one-digit object
        // numbers.
        EXPECT_EQ(text.substr(static_cast<size_t>(object->Position), 8), std::to_string(object->ObjectNumber) + " 0 obj\n");
    }
    expected += "trailer\n<< /Size 4\n/Root 1 0 R\n/Info 2 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(tail, expected);
    EXPECT_NE(text.find("1 0 obj\n<< /Type /Catalog\n/Pages 4 0 R\n>>\nendobj\n"), std::string::npos);
}

}  // namespace
