/*
 * Holds back the exceptions of a batch until Finish raises one of them. The first of its kind
 * wins, and a later one is dropped.
 */
#include "door/library/transfer/transfer_batch.h"

namespace qelmo {

void TransferBatch::KeepSessionEnd() {
  if (session_end_ == nullptr) session_end_ = std::current_exception();
}

void TransferBatch::KeepError() {
  if (error_ == nullptr) error_ = std::current_exception();
}

void TransferBatch::Finish() {
  // Both slots are emptied before anything is thrown, so the exception that loses is forgotten
  // too.
  const std::exception_ptr end = std::exchange(session_end_, nullptr);
  const std::exception_ptr error = std::exchange(error_, nullptr);
  const std::exception_ptr first = raises_ == Raises::kSessionEndFirst ? end : error;
  const std::exception_ptr second = raises_ == Raises::kSessionEndFirst ? error : end;
  if (first != nullptr) std::rethrow_exception(first);
  if (second != nullptr) std::rethrow_exception(second);
}

}  // namespace qelmo
