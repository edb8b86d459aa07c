// One neuron of the neural network skeleton: its output is its input times its weight.
#pragma once

class CNeuron
{
public:
    virtual ~CNeuron();
    virtual void SetInput(float value) { input = value; }
    virtual float GetInput() const { return input; }
    virtual void SetWeight(float value) { weight = value; }
    virtual float GetWeight() const { return weight; }
    virtual void SetOutput(float value) { output = value; }
    // Stores and returns input x weight.
    virtual float Compute();

private:
    float input = 0.0f;
    float weight = 1.0f;
    float output = 0.0f;
};
