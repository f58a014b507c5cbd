#pragma once
// Runs outside programs for the job.
class CTools {
public:
    CTools() = default;
    virtual ~CTools() = default;
};
