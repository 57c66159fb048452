#!/usr/bin/python3
"""Writes tiny skin-retouch models in the booth's ONNX contract, for tests and for trying the
model path without a trained model.

Input "image" and output "retouched": float32 [1, 4, 512, 512], planes blue, green, red, alpha,
values 0..1 (the 512 x 512 BGRA face crop in sRGB).

  identity.onnx     returns its input
  lift.onnx         adds 0.1 to blue, green and red (a fixed lift), alpha unchanged
  lift-large.onnx   adds 0.4 (more than the engine lets through)
  misnamed.onnx     identity with the input called "input" (refused at load)

Needs the python3-onnx package of the system Python (/usr/bin/python3).

Usage: make-skin-retouch-models.py OUTPUT_FOLDER
"""

import os
import sys

import onnx
from onnx import TensorProto, helper

SHAPE = [1, 4, 512, 512]


def model(name, nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, name, inputs, outputs, list(initializers))
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="tazu")
    m.ir_version = 6
    onnx.checker.check_model(m)
    return m


def tensor(name):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, SHAPE)


def identity(input_name="image"):
    return model("identity", [helper.make_node("Identity", [input_name], ["retouched"])],
                 [tensor(input_name)], [tensor("retouched")])


def lift(amount):
    offset = helper.make_tensor("offset", TensorProto.FLOAT, [1, 4, 1, 1], [amount, amount, amount, 0.0])
    return model("lift", [helper.make_node("Add", ["image", "offset"], ["retouched"])],
                 [tensor("image")], [tensor("retouched")], [offset])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    onnx.save(identity(), os.path.join(out, "identity.onnx"))
    onnx.save(lift(0.1), os.path.join(out, "lift.onnx"))
    onnx.save(lift(0.4), os.path.join(out, "lift-large.onnx"))
    onnx.save(identity("input"), os.path.join(out, "misnamed.onnx"))


if __name__ == "__main__":
    main()
