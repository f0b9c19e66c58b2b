import QtQuick
import QtTest
import Tamsel.UpdateChecker
import UpdatePromptsTest

// The test-build badge follows the update service's decision at once.
TestCase {
    id: testCase

    name: "TestBuildBadge"
    width: 300
    height: 100
    when: windowShown

    Component {
        id: badgeComponent

        TestBuildBadge {}
    }

    TextMetrics {
        id: metrics

        text: "TEST BUILD"
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 0.6
    }

    function init() {
        UpdateServiceDriver.reset()
    }

    function cleanup() {
        UpdateServiceDriver.reset()
    }

    function test_followsTheService() {
        const badge = createTemporaryObject(badgeComponent, testCase.parent)
        verify(badge)
        compare(badge.visible, false)
        compare(badge.width, 0)
        compare(badge.height, 0)

        UpdateServiceDriver.setIsTestBuild(true)
        verify(badge.visible)
        const label = findChild(badge, "testBuildBadgeText")
        compare(label.text, "TEST BUILD")
        compare(label.font.capitalization, Font.MixedCase)
        compare(label.font.pixelSize, 11)
        verify(label.font.bold)
        fuzzyCompare(label.font.letterSpacing, 0.6, 0.01)
        verify(Qt.colorEqual(label.color, "white"))
        verify(Qt.colorEqual(badge.color, "#B45309"))
        verify(Qt.colorEqual(badge.border.color, "#F59E0B"))
        compare(badge.radius, 6)
        // As wide as its text and a small margin; the text sits inside.
        verify(badge.width >= metrics.advanceWidth)
        verify(badge.width <= metrics.advanceWidth + 20)
        verify(label.x >= 0 && label.x + label.width <= badge.width)
        verify(label.y >= 0 && label.y + label.height <= badge.height)

        UpdateServiceDriver.setIsTestBuild(false)
        compare(badge.visible, false)
        compare(badge.width, 0)
        compare(badge.height, 0)
    }
}
