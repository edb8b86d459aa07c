// The frame of a two-layer network over a 160 x 120 picture: one input neuron per pixel, 64
// hidden neurons fed by the sum of all inputs, and a 19,200-byte block kept in a store file
// between runs (written back when the network is destroyed).
#pragma once

#include "search/CNeuron.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBinaryFile;
class CStringObject;

class CNeuralNet
{
public:
    static constexpr int32_t kInputs = 160 * 120;
    static constexpr int32_t kHidden = 64;
    static constexpr int32_t kStoreBytes = 19200;

    CNeuralNet();
    virtual ~CNeuralNet();
    CNeuralNet(const CNeuralNet&) = delete;
    CNeuralNet& operator=(const CNeuralNet&) = delete;

    // `length` is the size of the buffer in bytes: 160 x 120 pixels of 4 bytes are read, so a
    // shorter buffer is refused.
    virtual bool Evaluate(const uint8_t* pixels, int32_t length);
    // Takes over the path. A file of another size is replaced by a zeroed one.
    virtual bool OpenStore(CStringObject* path);
    // False for an index outside 0..63.
    virtual bool SetHiddenInput(int32_t index, float value);

    float HiddenInput(int32_t index) const { return hidden[index].GetInput(); }
    const uint8_t* StoredBlock() const { return block; }

private:
    std::unique_ptr<CBinaryFile> store;
    uint8_t block[kStoreBytes] = {};
    std::vector<CNeuron> inputs;
    std::vector<CNeuron> hidden;
};
