/*
 * Feeds the first byte of each four-byte pixel, scaled to 0..1, through the input neurons and
 * hands their sum to the hidden ones. Separately, it keeps a byte block in memory that OpenStore
 * fills and the destructor saves; Evaluate does not use that block.
 */
#include "search/CNeuralNet.h"

#include "core/CBinaryFile.h"
#include "core/CFileOps.h"
#include "core/CStringObject.h"

#include <cstring>

CNeuralNet::CNeuralNet()
    : store(std::make_unique<CBinaryFile>(nullptr))
    , inputs(kInputs)
    , hidden(kHidden)
{
}

CNeuralNet::~CNeuralNet()
{
    if (store && store->IsOpen()) {
        // Loading or creating the store leaves the position behind the block, so it must return to
        // the start before writing.
        store->Seek(0, true);
        store->Write(block, kStoreBytes);
        store->Close();
    }
}

bool CNeuralNet::Evaluate(const uint8_t* pixels, int32_t length)
{
    if (pixels == nullptr || length < kInputs * 4)
        return false;
    for (int32_t j = 0; j < kInputs; ++j)
        inputs[j].SetInput(pixels[4 * j] / 255.0f);
    for (int pass = 0; pass < 5; ++pass)
        for (auto& neuron : hidden) {
            float sum = 0.0f;
            for (auto& input : inputs)
                sum += input.Compute();
            neuron.SetInput(sum);
        }
    return true;
}

bool CNeuralNet::OpenStore(CStringObject* path)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!store || !owned)
        return false;
    const std::string name = owned->CStr();
    {
        CFileOps file(new CStringObject(name.c_str()));
        if (file.Exists() == 1 && file.GetSize32() != kStoreBytes)
            file.Delete();
    }
    // The size is checked before opening, so that `present` describes the file as found and
    // decides between reading the block and writing zeros.
    const bool present = CFileOps(new CStringObject(name.c_str())).GetSize32() == kStoreBytes;
    if (!store->Open(name.c_str(), 3, nullptr))
        return false;
    if (present)
        return store->Read(block, kStoreBytes);
    std::memset(block, 0, kStoreBytes);
    return store->Write(block, kStoreBytes) > 0;
}

bool CNeuralNet::SetHiddenInput(int32_t index, float value)
{
    if (index < 0 || index >= kHidden)
        return false;
    hidden[index].SetInput(value);
    return true;
}
