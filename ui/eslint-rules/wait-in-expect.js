// A browser test asserts on what the page shows once it has settled, and a busy machine
// settles late: reading the page once and asserting on that value fails whenever the page
// is a little slower than the test. Inside `expect(...)`, an awaited read of the page is
// refused; `expect.poll(() => locator.read())` reads again until the assertion holds.

// Locator and page methods that read the page's state as it is at this instant.
const READS = new Set([
  'isVisible',
  'isHidden',
  'isEnabled',
  'isDisabled',
  'isChecked',
  'isEditable',
  'count',
  'textContent',
  'innerText',
  'innerHTML',
  'inputValue',
  'getAttribute',
  'allTextContents',
  'allInnerTexts',
  'boundingBox',
  'ariaSnapshot',
  'evaluate',
  'evaluateAll',
  'content',
  'title',
]);
const FUNCTIONS = new Set(['ArrowFunctionExpression', 'FunctionExpression', 'FunctionDeclaration']);

function readName(node) {
  let call = node;
  if (call.type === 'ChainExpression') call = call.expression;
  if (call.type !== 'CallExpression') return null;
  const callee = call.callee;
  if (
    callee.type !== 'MemberExpression' ||
    callee.computed ||
    callee.property.type !== 'Identifier'
  )
    return null;
  return READS.has(callee.property.name) ? callee.property.name : null;
}

// Whether `call` is `expect(...)` or `expect.soft(...)`: an assertion on the value it is given.
function isExpect(call) {
  const callee = call.callee;
  if (callee.type === 'Identifier') return callee.name === 'expect';
  return (
    callee.type === 'MemberExpression' &&
    callee.object.type === 'Identifier' &&
    callee.object.name === 'expect' &&
    callee.property.type === 'Identifier' &&
    callee.property.name === 'soft'
  );
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Browser assertions wait for what they assert' },
    messages: {
      once:
        '`{{name}}()` reads the page once and the assertion does not wait for it: use ' +
        '`await expect.poll(() => ….{{name}}()).…`, which reads again until it holds',
    },
    schema: [],
  },
  create(context) {
    return {
      AwaitExpression(node) {
        const name = readName(node.argument);
        if (!name) return;
        // A read inside a function handed to expect (expect.poll) runs again on each try.
        for (
          let child = node, parent = node.parent;
          parent;
          child = parent, parent = parent.parent
        ) {
          if (FUNCTIONS.has(parent.type)) return;
          if (
            parent.type === 'CallExpression' &&
            parent.arguments.includes(child) &&
            isExpect(parent)
          ) {
            context.report({ node, messageId: 'once', data: { name } });
            return;
          }
        }
      },
    };
  },
};
