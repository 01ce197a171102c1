// Children of the root whose screens and dialogs come with later work: each keeps its place in the tree.
export function AboutDialog() {
  return null;
}
