// The binding model: JSON forms byte for byte, the reader's accepted and rejected forms,
// validation texts and the packed word.
#include "shell/ptt/binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/ptt/ptt_catalog.h"

namespace kestrel::shell {
namespace {

// Fixes the forms a binding takes outside its own type: JSON, the catalog list, error texts and
// one 64-bit word. Reading and validating are separate steps: the reader checks shape and 32-bit
// range, and validation then decides whether the code can be bound. A change to either must leave
// the other's limits alone. No binding is written as null in JSON and as 0 in the packed word.
TEST(BindingJson, WritesKindThenCodeAndNullForNone) {
  EXPECT_EQ(binding_to_json(kDefaultBinding).dump(), R"({"kind":"key","code":17})");
  EXPECT_EQ(binding_to_json(Binding{BindingKind::Mouse, 2}).dump(), R"({"kind":"mouse","code":2})");
  EXPECT_EQ(binding_to_json(std::nullopt).dump(), "null");
}

TEST(BindingJson, TheCatalogIsSevenEntriesInMenuOrder) {
  // The raw strings need the delimiter j because the tilde label contains a closing bracket
  // followed by a quote, which would end a plain raw string early.
  const std::string expected = R"j([{"binding":{"kind":"key","code":17},"label":"T"},)j"
                               R"j({"binding":{"kind":"mouse","code":1},"label":"MOUSE4"},)j"
                               R"j({"binding":{"kind":"mouse","code":2},"label":"MOUSE5"},)j"
                               R"j({"binding":{"kind":"key","code":50},"label":"` (TILDE)"},)j"
                               R"j({"binding":{"kind":"key","code":42},"label":"\\"},)j"
                               R"j({"binding":{"kind":"key","code":105},"label":"F13"},)j"
                               R"j({"binding":{"kind":"key","code":107},"label":"F14"}])j";
  EXPECT_EQ(ptt_catalog_to_json(ptt_catalog()).dump(), expected);
  EXPECT_EQ(ptt_catalog()[4].label.size(), 1u);  // one backslash, escaped only in JSON
}

TEST(BindingReader, AcceptsEitherOrderExtraMembersAndThePairForm) {
  struct Case {
    const char* json;
    Binding expected;
  };
  for (const Case& c : {
           Case{R"({"kind":"key","code":17})", {BindingKind::Key, 17}},
           Case{R"({"code":42,"kind":"key","extra":true})", {BindingKind::Key, 42}},
           Case{R"(["mouse",2])", {BindingKind::Mouse, 2}},
           // The reader takes any 32-bit code; validation comes after it.
           Case{R"({"kind":"key","code":4294967295})", {BindingKind::Key, 4294967295u}},
           Case{R"({"kind":"mouse","code":0})", {BindingKind::Mouse, 0}},
       }) {
    Result<Binding> read = binding_from_json(Json::parse(c.json));
    // Fatal, because value() is read next and needs a successful result.
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    EXPECT_EQ(read.value(), c.expected) << c.json;
  }
  // Built in code rather than parsed, non-negative integers are signed in the JSON value.
  EXPECT_EQ(binding_from_json(Json{{"kind", "key"}, {"code", 5}}).value(),
            (Binding{BindingKind::Key, 5}));
}

// A reason begins with the member at fault where one was read. Numbers out of range are quoted,
// while a value of the wrong type is described by its type. 4294967296 is the first value past 32
// bits.
TEST(BindingReader, RejectsWithAReasonForTheDecoder) {
  struct Case {
    const char* json;
    const char* reason;
  };
  for (const Case& c : {
           Case{R"({"kind":"Key","code":1})",
                R"(kind: unknown kind "Key", expected "key" or "mouse")"},
           Case{R"({"kind":1,"code":1})", "kind: expected a string, got a number"},
           Case{R"({"code":1})", "missing member `kind`"},
           Case{R"({"kind":"key"})", "missing member `code`"},
           Case{R"({"kind":"key","code":-1})",
                "code: expected an integer from 0 to 4294967295, got -1"},
           Case{R"({"kind":"key","code":1.5})",
                "code: expected an integer from 0 to 4294967295, got 1.5"},
           Case{R"({"kind":"key","code":4294967296})",
                "code: expected an integer from 0 to 4294967295, got 4294967296"},
           Case{R"({"kind":"key","code":"17"})",
                "code: expected an integer from 0 to 4294967295, got a string"},
           Case{R"(["key"])", "expected a [kind, code] array of 2 elements, got 1"},
           Case{R"(["key",1,2])", "expected a [kind, code] array of 2 elements, got 3"},
           Case{R"("T")", R"(expected a binding {"kind", "code"}, got a string)"},
           Case{"null", R"(expected a binding {"kind", "code"}, got null)"},
       }) {
    Result<Binding> read = binding_from_json(Json::parse(c.json));
    // Fatal, because error() makes sense only for a failed result.
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.reason) << c.json;
  }
}

// The limits are inclusive: 127 passes and 128 does not. The mouse errors name the button's code
// and list the two that are allowed.
TEST(BindingValidation, KeysUpTo127AndOnlyTheTwoSideButtons) {
  struct Case {
    Binding binding;
    const char* error;  // empty: valid
  };
  for (const Case& c : {
           Case{{BindingKind::Key, 0}, ""},
           Case{{BindingKind::Key, 84}, ""},  // keypad 2 here, whatever the panel meant by it
           Case{{BindingKind::Key, 127}, ""},
           Case{{BindingKind::Key, 128}, "key code 128 is out of range"},
           Case{{BindingKind::Key, 192}, "key code 192 is out of range"},
           Case{{BindingKind::Mouse, 1}, ""},
           Case{{BindingKind::Mouse, 2}, ""},
           Case{{BindingKind::Mouse, 0},
                "mouse button 0 is not bindable; only 1 (button 4) and 2 (button 5) are"},
           Case{{BindingKind::Mouse, 3},
                "mouse button 3 is not bindable; only 1 (button 4) and 2 (button 5) are"},
       }) {
    Result<void> valid = validate_binding(c.binding);
    // A valid result is turned into empty text, so one comparison catches both a missing and an
    // unexpected error.
    EXPECT_EQ(valid ? "" : valid.error(), c.error) << c.binding.code;
  }
}

// The kind is 1 for a key and 2 for the mouse, in the upper 32 bits, with the code below: key 17
// gives 1 above and 0x11 below. As the kind is not 0, key code 0 still packs to a non-zero word
// and stays distinct from no binding.
TEST(BindingPacking, OneWordWithTheKindInTheHighHalf) {
  EXPECT_EQ(pack_binding(kDefaultBinding), 0x0000'0001'0000'0011u);
  EXPECT_EQ(pack_binding(Binding{BindingKind::Mouse, 2}), 0x0000'0002'0000'0002u);
  EXPECT_EQ(pack_binding(std::nullopt), 0u);
  // The smallest and largest codes show that the code fills the whole lower half without spilling
  // into the kind.
  for (const Binding b : {Binding{BindingKind::Key, 0}, Binding{BindingKind::Key, 4294967295u},
                          Binding{BindingKind::Mouse, 1}}) {
    EXPECT_EQ(unpack_binding(pack_binding(b)), b);
  }
  EXPECT_EQ(unpack_binding(0), std::nullopt);
  // A kind of 3 belongs to neither input, so unpacking gives no binding rather than a wrong one.
  EXPECT_EQ(unpack_binding(0x0000'0003'0000'0011u), std::nullopt);  // matches no input
}

}  // namespace
}  // namespace kestrel::shell
