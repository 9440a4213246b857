// A forced press skips Playwright's wait for the control to be drawn, still and the one the
// pointer reaches: on a busy machine the page redraws between finding the control and the
// press, which then lands beside it and the test waits for an answer that never comes. A
// press on a control that may be busy goes through `pressBusy`, which needs no position.

// Locator and page methods whose `force` option skips their waits.
const ACTIONS = new Set([
  'click',
  'dblclick',
  'tap',
  'check',
  'uncheck',
  'setChecked',
  'hover',
  'fill',
  'selectOption',
  'selectText',
  'setInputFiles',
  'dragTo',
]);

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Browser tests never force a press past its waits' },
    messages: {
      forced:
        '`{{name}}({ force: true })` skips the wait for the control to stand still and can land ' +
        'beside it: press a control that may be busy with `pressBusy(control)`',
    },
    schema: [],
  },
  create(context) {
    return {
      CallExpression(node) {
        const callee = node.callee;
        if (
          callee.type !== 'MemberExpression' ||
          callee.computed ||
          callee.property.type !== 'Identifier' ||
          !ACTIONS.has(callee.property.name)
        )
          return;
        const forced = node.arguments.some(
          (arg) =>
            arg.type === 'ObjectExpression' &&
            arg.properties.some(
              (p) =>
                p.type === 'Property' &&
                !p.computed &&
                ((p.key.type === 'Identifier' && p.key.name === 'force') ||
                  (p.key.type === 'Literal' && p.key.value === 'force')) &&
                !(p.value.type === 'Literal' && p.value.value === false),
            ),
        );
        if (forced)
          context.report({ node, messageId: 'forced', data: { name: callee.property.name } });
      },
    };
  },
};
