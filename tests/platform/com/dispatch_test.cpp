/*
 * Checks late-bound calls to the sample counter through IDispatch: conversion of arguments, out
 * parameters, error codes, names and the need for a registered type library. Arguments collects
 * the values in reading order and Params turns them into the reversed array that Invoke expects;
 * Call passes that on to the counter made in SetUp. Results are often checked a second way,
 * through the counter's vtable interface, which needs no type library.
 */
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/classes_root.h"
#include "tests/platform/com/sample_server_fixture.h"

namespace torven::com::sample {
namespace {

// Arguments in the order a caller writes them; Invoke wants them reversed.
class Arguments {
 public:
  Arguments() = default;
  // args_ owns strings and object references; a copy would clear the same ones a second time.
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    // VariantClear frees a text and releases an object, but leaves the target of a VT_BYREF
    // argument alone, since that belongs to the test.
    for (VARIANT& arg : args_) VariantClear(&arg);
  }
  Arguments& Long(LONG value) { return Add(VT_I4, [&](VARIANT& v) { v.lVal = value; }); }
  Arguments& Text(const char16_t* text) { return Add(VT_BSTR, [&](VARIANT& v) { v.bstrVal = SysAllocString(text); }); }
  Arguments& Dispatch(IDispatch* object) {
    // Balances the release that VariantClear does in the destructor, so the caller keeps its own
    // reference.
    if (object != nullptr) object->AddRef();
    return Add(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = object; });
  }
  Arguments& Reference(VARTYPE vt, void* target) { return Add(VT_BYREF | vt, [&](VARIANT& v) { v.byref = target; }); }

  // The result points into this object, so it is good only until the next Params call or the end
  // of the object. For a put, the single named argument must be DISPID_PROPERTYPUT; it names the
  // first entry of the reversed array, the value to store.
  DISPPARAMS Params(bool put = false) {
    reversed_.assign(args_.rbegin(), args_.rend());
    return DISPPARAMS{reversed_.data(), put ? &put_id_ : nullptr, static_cast<UINT>(reversed_.size()), put ? 1u : 0u};
  }

 private:
  template <class Fill>
  Arguments& Add(VARTYPE vt, Fill fill) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = vt;
    fill(arg);
    // VARIANT is a plain struct without a destructor, so this copy takes over what fill put in and
    // nothing is freed twice.
    args_.push_back(arg);
    return *this;
  }
  std::vector<VARIANT> args_;
  std::vector<VARIANT> reversed_;  // shallow copies: args_ owns
  DISPID put_id_ = DISPID_PROPERTYPUT;
};

class DispatchTest : public SampleServerTest {
 protected:
  void SetUp() override {
    SampleServerTest::SetUp();
    counter_ = NewCounter();
    ASSERT_EQ(counter_.As(&dispatch_), S_OK);
  }
  // params is taken by value so that a temporary can be passed and its address still given to
  // Invoke.
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS params, VARIANT* result = nullptr, UINT* arg_error = nullptr) {
    return dispatch_->Invoke(id, GUID_NULL, 0, flags, &params, result, nullptr, arg_error);
  }

  ComPtr<ISampleCounter> counter_;
  ComPtr<IDispatch> dispatch_;
};

TEST_F(DispatchTest, CallsConvertArgumentsAndReturnResults) {
  Arguments put;
  // Given as text to a LONG property, so Invoke has to convert it to the number 12.
  put.Text(u"12");
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYPUT, put.Params(true)), S_OK);

  Arguments add;
  // Member 2 adds to the count, 12 + 30 = 42, and keeps the text, which member 4 returns below.
  add.Long(30).Text(u"noted");
  Variant total;
  ASSERT_EQ(Call(2, DISPATCH_METHOD, add.Params(), total.get()), S_OK);
  EXPECT_EQ(total->vt, VT_I4);
  EXPECT_EQ(total->lVal, 42);

  Variant note;  // a property read as scripting clients do: method or get
  // The temporary Arguments lives until the end of the whole call, so the pointers from Params
  // hold that long.
  ASSERT_EQ(Call(4, DISPATCH_METHOD | DISPATCH_PROPERTYGET, Arguments().Params(), note.get()), S_OK);
  EXPECT_EQ(note->vt, VT_BSTR);
  EXPECT_EQ(BstrView(note->bstrVal), u"noted");

  Arguments flags;
  // Texts and numbers are mixed to force conversions. The count ends at 110: 2 + 100 + 7, and 1
  // for the True.
  flags.Text(u"True").Long(2).Text(u"100").Long(7);
  ASSERT_EQ(Call(7, DISPATCH_METHOD, flags.Params()), S_OK);
  LONG count = 0;
  ASSERT_EQ(counter_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 110);
}

TEST_F(DispatchTest, OutParametersGoIntoReferencesAndInterfacesAreQueried) {
  Variant copy;
  Arguments echo;
  // The out parameter is passed as a reference to a VARIANT, which Invoke fills with a text that
  // the Variant then owns.
  echo.Text(u"echo").Reference(VT_VARIANT, copy.get());
  ASSERT_EQ(Call(3, DISPATCH_METHOD, echo.Params()), S_OK);
  EXPECT_EQ(copy->vt, VT_BSTR);
  EXPECT_EQ(BstrView(copy->bstrVal), u"echo");

  LONG wrong_target = 0;
  Arguments wrong;
  wrong.Text(u"echo").Reference(VT_I4, &wrong_target);
  UINT arg_error = 99;
  EXPECT_EQ(Call(3, DISPATCH_METHOD, wrong.Params(), nullptr, &arg_error), DISP_E_TYPEMISMATCH);
  // The index counts in the reversed array: the reference was written last and so stands at 0. The
  // starting value of 99 shows that Invoke did set it.
  EXPECT_EQ(arg_error, 0u);

  ComPtr<ISampleCounter> other = NewCounter();
  ASSERT_EQ(other->put_Count(9), S_OK);
  ComPtr<IDispatch> other_dispatch;
  ASSERT_EQ(other.As(&other_dispatch), S_OK);
  Arguments count_of;
  // Passed as IDispatch, although the member reads the other object's count; Invoke queries for
  // the interface the member needs.
  count_of.Dispatch(other_dispatch.get());
  Variant result;
  ASSERT_EQ(Call(6, DISPATCH_METHOD, count_of.Params(), result.get()), S_OK);
  EXPECT_EQ(result->lVal, 9);
}

struct FailureCase {
  const char* name;
  DISPID id;
  WORD flags;
  int arguments;  // how many LONG arguments, or -1 for a text that is no number
  // Handed to Params as put, so it adds the one named argument that a property put needs and a
  // method must not have.
  bool named;
  HRESULT expected;
};

TEST_F(DispatchTest, BadCallsGiveTheirDispatchErrors) {
  // Each row breaks one thing in an otherwise good call. Member 2 takes two arguments, so one is
  // too few, while two with a name attached fail for the name and not for the count.
  const FailureCase cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, 0, false, DISP_E_MEMBERNOTFOUND},
      {"no kind of call", 1, 0, 0, false, DISP_E_MEMBERNOTFOUND},
      {"put of a read-only property", 4, DISPATCH_PROPERTYPUT, 1, true, DISP_E_MEMBERNOTFOUND},
      {"too few arguments", 2, DISPATCH_METHOD, 1, false, DISP_E_BADPARAMCOUNT},
      {"too many arguments", 1, DISPATCH_PROPERTYGET, 1, false, DISP_E_BADPARAMCOUNT},
      {"named arguments on a method", 2, DISPATCH_METHOD, 2, true, DISP_E_NONAMEDARGS},
      {"text that is no number", 1, DISPATCH_PROPERTYPUT, -1, true, DISP_E_TYPEMISMATCH},
      {"the member's own failure", 5, DISPATCH_METHOD, 0, false, E_ACCESSDENIED},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Arguments args;
    if (row.arguments < 0) args.Text(u"many");
    for (int i = 0; i < row.arguments; ++i) args.Long(i);
    Variant result;
    EXPECT_EQ(Call(row.id, row.flags, args.Params(row.named), result.get()), row.expected);
    // A failed call must leave the result empty, or a client would take it for an answer.
    EXPECT_EQ(result->vt, VT_EMPTY);
  }
  // Here the counter's property is read correctly except for the interface id, which must be
  // GUID_NULL; the call after it leaves out the parameter block.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch_->Invoke(1, IUnknown::kIid, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(dispatch_->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
            E_INVALIDARG);
}

TEST_F(DispatchTest, NamesMapToDispidsWithoutRegardToCase) {
  // The const_cast is needed only because the interface takes names as writable strings.
  const char16_t* names[] = {u"COUNTOF"};
  DISPID id = 0;
  EXPECT_EQ(dispatch_->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 1, 0, &id), S_OK);
  EXPECT_EQ(id, 6);
  const char16_t* unknown[] = {u"Counts"};
  EXPECT_EQ(dispatch_->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(unknown), 1, 0, &id), DISP_E_UNKNOWNNAME);
  // The 6 from the first lookup must not survive a failed one.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

// It runs in a process of its own (OWN_PROCESS), so this is the process's first
// late-bound call: the library is looked up now.
TEST_F(DispatchTest, LateBindingNeedsTheRegisteredLibraryAndVtableCallsDoNot) {
  auto root = OpenClassesRoot(u"", platform::registry::Access::kAll);
  ASSERT_TRUE(root);
  // Must come before any late-bound call: a library once loaded is shared by the whole process,
  // and deleting its registration would then change nothing.
  ASSERT_TRUE(root->DeleteTree(u"TypeLib"));
  Variant count;
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, Arguments().Params(), count.get()), TYPE_E_LIBNOTREGISTERED);
  const char16_t* names[] = {u"Count"};
  DISPID id = 0;
  EXPECT_EQ(dispatch_->GetIDsOfNames(GUID_NULL, const_cast<LPOLESTR*>(names), 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
  LONG value = -1;
  // A direct call through the interface never looks for the type library, so it works in between.
  EXPECT_EQ(counter_->get_Count(&value), S_OK);

  ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
  // Works at once after registering again, so the earlier failure to find the library was not
  // remembered.
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, Arguments().Params(), count.get()), S_OK);
}

}  // namespace
}  // namespace torven::com::sample
