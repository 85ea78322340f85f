#pragma once
#include "store/StoreError.h"

/// A file of the sync folder that cannot be applied yet (a newer program's
/// tables, a file not complete): it stays in the folder and is tried again.
class SyncHeld : public StoreError {
public:
    using StoreError::StoreError;
};
