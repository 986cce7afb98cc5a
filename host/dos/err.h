#pragma once
// The numbered errors: the program raises them, the error box shows
// their texts (ErrMsg), and the DOS file layer returns them, which is
// why they live here, below everything that uses them. No dependencies:
// the tools link the file layer too.
//
// Written in full, Err::FileNotFound; the value is the number itself, so
// a name goes wherever an error number goes.

namespace vor {

namespace err_names {
enum Err : int {
  None = 0,  // no error
  ReturnWithoutGosub = 3,
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  SubscriptOutOfRange = 9,
  DivisionByZero = 11,
  OutOfStringSpace = 14,
  FormulaTooComplex = 16,
  NoResume = 19,
  ResumeWithoutError = 20,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  CaseElseExpected = 39,
  FieldOverflow = 50,
  InternalError = 51,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  FieldStatementActive = 56,
  DeviceIOError = 57,
  FileAlreadyExists = 58,
  BadRecordLength = 59,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadRecordNumber = 63,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  CommBufferOverflow = 69,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  FeatureUnavailable = 73,
  RenameAcrossDisks = 74,
  PathFileAccessError = 75,
  PathNotFound = 76,
};
}  // namespace err_names

using err_names::Err;

}  // namespace vor
