#pragma once
// Identification block of the job's ECU; its fields are filled by the identification reads.
class CSGIdBlock {
public:
    CSGIdBlock() = default;
    virtual ~CSGIdBlock() = default;
};
