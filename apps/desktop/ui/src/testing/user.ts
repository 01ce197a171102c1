import userEvent from '@testing-library/user-event';

// The user of the component tests. Each action starts afresh and runs to its end, as userEvent's direct calls do,
// but no timer separates the keys of a typed text or the steps of a click: a loaded machine makes every such timer
// slow, and the tests wait on nothing.
const fresh = () => userEvent.setup({ delay: null });

export const user = {
  click: (element: Element) => fresh().click(element),
  clear: (element: Element) => fresh().clear(element),
  type: (element: Element, text: string) => fresh().type(element, text),
  keyboard: (text: string) => fresh().keyboard(text),
  pointer: (actions: Parameters<ReturnType<typeof fresh>['pointer']>[0]) => fresh().pointer(actions),
};
