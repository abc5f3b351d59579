// Helpers of the framework's value objects. Scalar properties: a getter
// copies the field out (E_POINTER for a null out pointer), a setter stores
// what it is given and checks nothing.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/hresult.h"

namespace torven::MHub {

template <class T>
com::HRESULT GetValue(const T& field, T* out) {
  if (out == nullptr) return com::E_POINTER;
  *out = field;
  return com::S_OK;
}

template <class T>
com::HRESULT PutValue(T& field, T value) {
  field = value;
  return com::S_OK;
}

// A new object of class `clsid` (any context) as interface I, for the
// objects a value object contains and makes when it is made.
template <class I>
com::HRESULT CreateByClsid(const com::CLSID& clsid, com::ComPtr<I>* object) {
  return com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, I::kIid, object->ReceiveVoid());
}

}  // namespace torven::MHub
